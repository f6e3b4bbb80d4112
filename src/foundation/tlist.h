#pragma once
// The intrusive doubly linked list of the scene, the texture cache, the terrain, the rider samples
// and the course legs. A listed object carries its link as a base class (TList<T>::Node), so
// linking and unlinking never allocate; a list links its members and never owns or deletes them.
//
// Layout (three words each):
//   list: head, tail, tailPred. The tail word is always null and is the end marker: together with
//         tailPred it forms a link that lives inside the list, so the last member's next points
//         at the list's tail word. An empty list's head points at its tail word and its tailPred
//         at its head word.
//   link: next, pred, owner. pred is the address of the word that points at this link (the
//         previous link's next, or the list's head word), so unlinking needs no case for the ends.
// A link is in a list exactly when its next is not null.

#include <cstddef>

namespace tlist_detail {

struct Link {
    Link* next = nullptr;
    Link** pred = nullptr;

    bool isLinked() const { return next != nullptr; }
    // Unlinks the link; a link in no list is left alone.
    void remove()
    {
        if (!next) return;
        next->pred = pred;
        *pred = next;
        next = nullptr;
        pred = nullptr;
    }
    // Links this (unlinked) link in front of `before`.
    void linkBefore(Link* before)
    {
        next = before;
        pred = before->pred;
        *pred = this;
        before->pred = &next;
    }
};

} // namespace tlist_detail

template <class T>
class TList {
public:
    class Node : private tlist_detail::Link {
    public:
        Node() = default;
        explicit Node(T* owner) : m_owner(owner) {}
        // A node destroyed while linked leaves its list intact.
        ~Node() { remove(); }
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        void setOwner(T* owner) { m_owner = owner; }
        T* owner() const { return m_owner; }

        using tlist_detail::Link::isLinked;
        using tlist_detail::Link::remove;

        // The link after this one, null at the end of the list (or when this one is unlinked).
        Node* nextNode() const { return asNode(next); }
        // The owner of the link after this one; null at the end of the list.
        T* nextOwner() const
        {
            Node* n = nextNode();
            return n ? n->m_owner : nullptr;
        }

        // Links this node directly after `after`, taking it out of whatever list held it first.
        void insertAfter(Node& after)
        {
            if (&after == this || !after.isLinked()) return;
            remove();
            linkBefore(after.next);
        }

    private:
        friend class TList;
        static Node* asNode(tlist_detail::Link* link)
        {
            // The end marker is the only link whose next is null.
            return link && link->next ? static_cast<Node*>(link) : nullptr;
        }

        T* m_owner = nullptr;
    };

    TList() = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    // Every link still in the list is left unlinked, so its owner may outlive the list.
    ~TList()
    {
        while (Node* n = firstNode()) n->remove();
    }

    bool isEmpty() const { return m_head == &m_tail; }
    // Iteration: for (Node* n = list.firstNode(); n; n = n->nextNode()).
    Node* firstNode() const { return Node::asNode(m_head); }
    // The owner of the first link; null when the list is empty.
    T* first() const
    {
        Node* n = firstNode();
        return n ? n->m_owner : nullptr;
    }

    void addHead(Node& node)
    {
        node.remove();
        node.linkBefore(m_head);
    }
    void addTail(Node& node)
    {
        node.remove();
        node.linkBefore(&m_tail);
    }

private:
    // The three words of the list: head, then the end marker (tail, always null; tailPred).
    tlist_detail::Link* m_head = &m_tail;
    tlist_detail::Link m_tail{nullptr, &m_head};
};
