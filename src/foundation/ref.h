#pragma once
// Reference counting for objects that several owners share (application states, textures). The
// creator holds the first reference; each further holder calls AddRef and later Release; the last
// Release deletes the object through its virtual destructor. Counts change on the GUI thread only.

class Ref {
public:
    Ref() = default;
    virtual ~Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    virtual void AddRef() { ++m_count; }

    // The count left; at exactly 0 the object is deleted. A release too many returns 0 and deletes
    // nothing.
    virtual int Release()
    {
        --m_count;
        if (m_count > 0) return m_count;
        if (m_count == 0) delete this;
        return 0;
    }

    int RefCount() const { return m_count; }

private:
    int m_count = 1;
};
