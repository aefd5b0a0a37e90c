// A parent's list of child enumeration records with the children that are open.
// The position in the list is the index the consumer uses. No lock of its own: the
// owning module's lock covers every call, and destroying a child takes the child's
// lock after the parent's.
#ifndef GENTLPRODUCERBASE_MODULEINDEX_H
#define GENTLPRODUCERBASE_MODULEINDEX_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <boost/shared_ptr.hpp>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <class T>
class CModuleIndex {
public:
    struct EnumerationData {
        EnumerationInfoPtr info;
        boost::shared_ptr<T> module;
        bool updated = false;
        bool added = false;

        EnumerationData() {}
        explicit EnumerationData(const EnumerationInfoPtr& p) : info(p) {}
        EnumerationData(EnumerationData&& other) noexcept { swap(other); }
        EnumerationData& operator=(EnumerationData&& other) noexcept {
            if (this != &other) {
                Release();
                swap(other);
            }
            return *this;
        }
        EnumerationData(const EnumerationData&) = delete;
        EnumerationData& operator=(const EnumerationData&) = delete;
        ~EnumerationData() { Release(); }

        bool operator==(const char* identifier) const {
            return info && identifier && std::strcmp(info->GetIdentifier(), identifier) == 0;
        }
        void swap(EnumerationData& other) noexcept {
            info.swap(other.info);
            module.swap(other.module);
            std::swap(updated, other.updated);
            std::swap(added, other.added);
        }

    private:
        // An entry that still holds an open child destroys it; the child must not
        // outlive its parent's entry.
        void Release() {
            info.reset();
            if (module) {
                try {
                    module->Destroy();
                } catch (...) {
                }
                module.reset();
            }
        }
    };

    CModuleIndex() {}
    CModuleIndex(const CModuleIndex&) = delete;
    CModuleIndex& operator=(const CModuleIndex&) = delete;
    ~CModuleIndex() { Clear(); }

    void Clear() {
        // Entries are destroyed one by one in list order, each outside the vector, so a
        // child's Destroy never sees a half-cleared list.
        std::vector<EnumerationData> old;
        old.swap(m_moduleIndex);
        for (auto& e : old) {
            EnumerationData gone(std::move(e));
        }
    }

    void PrepareUpdate() {
        for (auto& e : m_moduleIndex) {
            e.updated = false;
            e.added = false;
        }
    }

    // The record is copied for a new entry; a known identifier keeps its old record.
    bool AddInfo(IEnumerationInfo& info) {
        size_t index = 0;
        if (GetEnumerationInfoIndexByIdentifier(info.GetIdentifier(), &index)) {
            m_moduleIndex[index].updated = true;
            return false;
        }
        EnumerationData e(info.Clone());
        e.added = true;
        m_moduleIndex.push_back(std::move(e));
        return true;
    }

    // As above, but a new entry holds the given record itself.
    bool AddInfo(const EnumerationInfoPtr& info) {
        if (!info) return false;
        size_t index = 0;
        if (GetEnumerationInfoIndexByIdentifier(info->GetIdentifier(), &index)) {
            m_moduleIndex[index].updated = true;
            return false;
        }
        EnumerationData e(info);
        e.added = true;
        m_moduleIndex.push_back(std::move(e));
        return true;
    }

    bool IsChanged() const {
        for (const auto& e : m_moduleIndex)
            if (e.added || (!e.updated && !e.module)) return true;
        return false;
    }

    void RemoveNotUpdatedInfos() {
        std::vector<EnumerationData> kept;
        std::vector<EnumerationData> removed;
        kept.reserve(m_moduleIndex.size());
        for (auto& e : m_moduleIndex) {
            if (e.added || e.updated || e.module)
                kept.push_back(std::move(e));
            else
                removed.push_back(std::move(e));
        }
        m_moduleIndex.swap(kept);
        // kept now holds the moved-from shells; removed entries die here.
    }

    size_t GetModuleCount() const { return m_moduleIndex.size(); }
    bool Empty() const { return m_moduleIndex.empty(); }
    uint32_t GetMaxIndex() const {
        return m_moduleIndex.empty() ? 0u : static_cast<uint32_t>(m_moduleIndex.size() - 1);
    }

    IEnumerationInfo* GetEnumerationInfo(size_t index) const { return At(index).info.get(); }
    EnumerationInfoPtr GetEnumerationInfoPtr(size_t index) const { return At(index).info; }
    boost::shared_ptr<T> GetModule(size_t index) const { return At(index).module; }

    // Gives an entry a new record, for a child that reappeared at another address.
    void ReplaceInfo(size_t index, const EnumerationInfoPtr& info) { At(index).info = info; }

    void AddModule(size_t index, const boost::shared_ptr<T>& module) {
        EnumerationData& e = At(index);
        if (e.module) throw std::logic_error("CModuleIndex::AddModule: the entry already holds a module");
        e.module = module;
    }

    bool GetEnumerationInfoIndexByIdentifier(const char* identifier, size_t* pIndex) const {
        if (!identifier) return false;
        for (size_t i = 0; i < m_moduleIndex.size(); ++i) {
            if (m_moduleIndex[i] == identifier) {
                if (pIndex) *pIndex = i;
                return true;
            }
        }
        return false;
    }

    // Takes the entry's module off the list without destroying it; null when it has none.
    boost::shared_ptr<T> TakeModuleAtIndex(size_t index) {
        boost::shared_ptr<T> module;
        module.swap(At(index).module);
        return module;
    }

    bool DestroyModuleAtIndex(size_t index) {
        EnumerationData& e = At(index);
        if (!e.module) return false;
        boost::shared_ptr<T> module;
        module.swap(e.module);
        module->Destroy();
        return true;
    }

    GC_ERROR GetID(size_t index, char* sID, size_t* piSize) const {
        if (index >= m_moduleIndex.size()) return GC_ERR_INVALID_INDEX;
        const EnumerationData& e = m_moduleIndex[index];
        const char* id = e.info ? e.info->GetIdentifier() : "";
        const size_t n = std::strlen(id) + 1;
        if (!sID) {
            if (!piSize) return GC_ERR_INVALID_PARAMETER;
            *piSize = n;
            return GC_ERR_SUCCESS;
        }
        if (!piSize) return GC_ERR_INVALID_PARAMETER;
        if (*piSize < n) return GC_ERR_BUFFER_TOO_SMALL;
        std::memcpy(sID, id, n);
        *piSize = n;
        return GC_ERR_SUCCESS;
    }

private:
    EnumerationData& At(size_t index) {
        if (index >= m_moduleIndex.size()) throw std::out_of_range("CModuleIndex: index out of range");
        return m_moduleIndex[index];
    }
    const EnumerationData& At(size_t index) const {
        if (index >= m_moduleIndex.size()) throw std::out_of_range("CModuleIndex: index out of range");
        return m_moduleIndex[index];
    }

    std::vector<EnumerationData> m_moduleIndex;
};

#endif
