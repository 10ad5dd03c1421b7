#pragma once

#include "LargeBlock.h"

#include <cstddef>
#include <new>
#include <utility>

namespace Vantorel {

namespace detail {
// Out of line so that this header stays free of Log.h and each instantiation stays small.
void listBoundsError(int index, int count);
void listRemoveRangeError(int index, int count);
void listRemoveNullError(int index);
} // namespace detail

// Doubly linked list with a lazily rebuilt index of node pointers. Appends only add behind
// the entries already indexed and remove lowers lastIndexed below the removed position, so
// a rebuild resumes at lastIndexed instead of walking the whole chain again. Elements
// appended in order into room reserved on an empty list are read by position straight from
// that room, without the index (a mesh's million faces need no table of pointers).
// Not locked: a list belongs to one thread at a time.
template <class T>
class List {
public:
    struct Node {
        T value;
        Node* next;
        Node* prev;
    };

    List() = default;
    List(const List& other) { appendAll(other); }
    List(List&& other) noexcept { steal(other); }
    List& operator=(const List& other)
    {
        if (this != &other) {
            clear();
            appendAll(other);
        }
        return *this;
    }
    List& operator=(List&& other) noexcept
    {
        if (this != &other) {
            clear();
            steal(other);
        }
        return *this;
    }
    ~List() { clear(); }

    void append(const T& value) { link(newNode(value)); }
    void append(T&& value) { link(newNode(std::move(value))); }

    T& appendEmpty()
    {
        // The element is made in place: T need not be movable.
        if (blocks && blocks->used < blocks->capacity)
            link(new (blocks->nodes + blocks->used++) Node{T{}, nullptr, tail});
        else
            link(new Node{T{}, nullptr, tail});
        return tail->value;
    }

    // Room for n more elements in one allocation: the next appends take their nodes from it
    // instead of one allocation each. The room goes when the list is emptied; a node removed
    // before then is not used again.
    void reserve(int n)
    {
        if (n <= 0)
            return;
        auto* block = new NodeBlock;
        block->nodes = static_cast<Node*>(::operator new(sizeof(Node) * std::size_t(n), std::align_val_t(alignof(Node))));
        adviseHugePages(block->nodes, sizeof(Node) * std::size_t(n));
        block->capacity = n;
        block->next = blocks;
        blocks = block;
        if (count == 0) {
            dense = block->nodes;
            denseRoom = n;
            denseCount = 0;
        }
    }

    T& get(int i)
    {
        if (i < 0 || i >= count) {
            detail::listBoundsError(i, count);
            return defaultElement();
        }
        return at(i);
    }
    const T& get(int i) const
    {
        if (i < 0 || i >= count) {
            detail::listBoundsError(i, count);
            return defaultElement();
        }
        return at(i);
    }

    T& getLinear(int i)
    {
        if (i < 0 || i >= count) {
            detail::listBoundsError(i, count);
            return defaultElement();
        }
        Node* node = head;
        while (i-- > 0)
            node = node->next;
        return node->value;
    }

    // Unchecked: the caller guarantees 0 <= i < count.
    T& at(int i)
    {
        if (i < denseCount)
            return dense[i].value;
        if (dirty)
            reindex();
        return index[i]->value;
    }
    const T& at(int i) const
    {
        if (i < denseCount)
            return dense[i].value;
        if (dirty)
            reindex();
        return index[i]->value;
    }

    bool remove(int i)
    {
        if (i < 0 || i >= count) {
            detail::listRemoveRangeError(i, count);
            return false;
        }
        // Entries below lastIndexed are still right even when the chain has changed.
        if (dirty && i >= lastIndexed)
            reindex();
        Node* node = index[i];
        if (!node) {
            detail::listRemoveNullError(i);
            return false;
        }
        unlink(node, i);
        return true;
    }

    // Removes the first element equal to value; false when there is none. Walks the chain
    // without the index, so taking out the head again and again stays linear overall.
    bool removeValue(const T& value)
    {
        int i = 0;
        for (Node* node = head; node; node = node->next, ++i)
            if (node->value == value) {
                unlink(node, i);
                return true;
            }
        return false;
    }

    // The index of the first element equal to value, or -1.
    int indexOf(const T& value) const
    {
        int i = 0;
        for (Node* node = head; node; node = node->next, ++i)
            if (node->value == value)
                return i;
        return -1;
    }

    void clear()
    {
        Node* node = head;
        while (node) {
            Node* next = node->next;
            freeNode(node);
            node = next;
        }
        while (blocks) {
            NodeBlock* next = blocks->next;
            ::operator delete(blocks->nodes, std::align_val_t(alignof(Node)));
            delete blocks;
            blocks = next;
        }
        delete[] index;
        count = 0;
        head = tail = nullptr;
        index = nullptr;
        indexCapacity = 0;
        dirty = false;
        lastIndexed = 0;
        dense = nullptr;
        denseRoom = 0;
        denseCount = 0;
    }

    // The index is a cache: rebuilding it is allowed on a const list.
    bool reindex() const
    {
        if (count > 0 && count > indexCapacity) {
            // Grows geometrically: appending and reading the new tail by index in turn would
            // otherwise copy the whole index on every step.
            int capacity = indexCapacity + indexCapacity / 2;
            if (capacity < count)
                capacity = count;
            Node** grown = new Node*[capacity];
            for (int k = 0; k < indexCapacity && k < count; ++k)
                grown[k] = index[k];
            delete[] index;
            index = grown;
            indexCapacity = capacity;
        }
        int position = 0;
        Node* node = head;
        if (lastIndexed >= 1 && lastIndexed < count) {
            position = lastIndexed;
            node = index[lastIndexed];
        }
        for (; node && position < count; node = node->next)
            index[position++] = node;
        lastIndexed = position - 1;
        dirty = false;
        return true;
    }

    int getCount() const { return count; }
    bool isEmpty() const { return count == 0; }

    // Walking the chain directly; the index is not touched.
    template <class V, class N>
    class Iterator {
    public:
        explicit Iterator(N* n) : node(n) {}
        V& operator*() const { return node->value; }
        V* operator->() const { return &node->value; }
        Iterator& operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator==(const Iterator& o) const { return node == o.node; }
        bool operator!=(const Iterator& o) const { return node != o.node; }

    private:
        N* node;
    };
    using iterator = Iterator<T, Node>;
    using const_iterator = Iterator<const T, const Node>;
    iterator begin() { return iterator(head); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(head); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    static T& defaultElement()
    {
        static T value{};
        return value;
    }

    // Nodes made room for by reserve, one block each; the newest first.
    struct NodeBlock {
        Node* nodes = nullptr;
        int capacity = 0;
        int used = 0;
        NodeBlock* next = nullptr;
    };

    template <class V> Node* newNode(V&& value)
    {
        if (blocks && blocks->used < blocks->capacity)
            return new (blocks->nodes + blocks->used++) Node{std::forward<V>(value), nullptr, tail};
        return new Node{std::forward<V>(value), nullptr, tail};
    }

    void freeNode(Node* node)
    {
        for (const NodeBlock* block = blocks; block; block = block->next)
            if (node >= block->nodes && node < block->nodes + block->capacity) {
                node->~Node();
                return;
            }
        delete node;
    }

    void unlink(Node* node, int i)
    {
        if (node->prev)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail = node->prev;
        freeNode(node);
        --count;
        dirty = true;
        if (lastIndexed > i - 1)
            lastIndexed = i - 1;
        // The elements behind i moved down one position but not in the room.
        if (denseCount > i)
            denseCount = i;
    }

    void link(Node* node)
    {
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        if (denseCount == count && denseCount < denseRoom && node == dense + denseCount)
            ++denseCount;
        ++count;
        dirty = true;
    }

    void appendAll(const List& other)
    {
        for (const Node* n = other.head; n; n = n->next)
            append(n->value);
    }

    void steal(List& other)
    {
        count = other.count;
        head = other.head;
        tail = other.tail;
        index = other.index;
        indexCapacity = other.indexCapacity;
        dirty = other.dirty;
        lastIndexed = other.lastIndexed;
        blocks = other.blocks;
        dense = other.dense;
        denseRoom = other.denseRoom;
        denseCount = other.denseCount;
        other.blocks = nullptr;
        other.dense = nullptr;
        other.denseRoom = other.denseCount = 0;
        other.count = 0;
        other.head = other.tail = nullptr;
        other.index = nullptr;
        other.indexCapacity = 0;
        other.dirty = false;
        other.lastIndexed = 0;
    }

public:
    // Read directly by callers; only the list itself changes it.
    int count = 0;

private:
    Node* head = nullptr;
    Node* tail = nullptr;
    mutable Node** index = nullptr;
    mutable int indexCapacity = 0;
    mutable bool dirty = false;
    mutable int lastIndexed = 0;
    NodeBlock* blocks = nullptr;
    // Elements 0 to denseCount - 1 are dense[0] to dense[denseCount - 1], in room for denseRoom.
    Node* dense = nullptr;
    int denseRoom = 0;
    int denseCount = 0;
};

} // namespace Vantorel
