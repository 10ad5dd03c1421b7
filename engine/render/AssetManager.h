#pragma once

#include "List.h"
#include "Str.h"

namespace Vantorel {

// Owns the assets of one kind, finds them by name and rolls back to marks pushed by
// pushfront. Each concrete manager class draws one key from a process-wide counter when
// its first object is built.
class AssetManager {
public:
    explicit AssetManager(const Str& name);
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;
    virtual ~AssetManager() = default;

    virtual void setKey(int) {}
    virtual int key() const { return -1; }
    virtual void clear();
    virtual int length();
    virtual void remove(const void*) {}
    virtual void pushfront();
    virtual void rolleback();

    const Str& name() const { return nameText; }
    const Str& error() const { return errorText; }

protected:
    // The next value of the process-wide key counter, from 0.
    static int nextKey();

    Str nameText;
    Str errorText;
    List<int> marks;
};

// The list of assets behind a concrete manager: marks, rollback newest first, deleting.
// Derived is the manager class, so each manager class keeps a key of its own.
template <class Derived, class T> class AssetStore : public AssetManager {
public:
    explicit AssetStore(const Str& name) : AssetManager(name) {
        if (classKey < 0)
            classKey = nextKey();
    }
    ~AssetStore() override { deleteAll(); }

    // The class's key, -1 until its first manager is built.
    static int typeKey() { return classKey; }
    void setKey(int key) override { classKey = key; }
    int key() const override { return classKey; }
    void pushfront() override { marks.append(assets.getCount()); }
    void rolleback() override {
        if (marks.isEmpty())
            return;
        const int mark = marks.get(marks.getCount() - 1);
        marks.remove(marks.getCount() - 1);
        beforeRollback(mark);
        while (assets.getCount() > mark) {
            T* newest = assets.get(assets.getCount() - 1);
            assets.remove(assets.getCount() - 1);
            reportRollback(newest, assets.getCount());
            delete newest;
        }
    }

    void append(T* asset) { assets.append(asset); }
    int count() const { return assets.getCount(); }
    T* at(int index) { return assets.get(index); }
    const List<T*>& all() const { return assets; }

protected:
    virtual void beforeRollback(int) {}
    // The debug line for one rolled-back asset; count is the number left.
    virtual void reportRollback(T* asset, int count) = 0;

    void deleteAll() {
        for (T* asset : assets)
            delete asset;
        assets.clear();
    }
    bool unlink(const void* asset) {
        for (int k = 0; k < assets.getCount(); ++k)
            if (assets.get(k) == asset)
                return assets.remove(k);
        return false;
    }

    List<T*> assets;

private:
    static inline int classKey = -1;
};

} // namespace Vantorel
