#pragma once
// A game-controller reader (the program does not use one): one reader per controller, each taking
// the first controller that no reader of its list holds. A poll turns the controller's changes
// into 31 state bits (buttons 0 to 30 on bits 0 to 30; the x axis pushed left sets bit 29, right
// bit 30; the y axis up bit 27, down bit 28) and answers with the keys mapped to the bits that
// went down during the poll or are held.
//
// GUI thread only.

#include "platform/window/joystick.h"

#include <cstdint>
#include <memory>
#include <vector>

class JoystickReader;

// The readers open at a time; a list that goes closes the readers still in it (they stay closed).
class JoystickList {
public:
    JoystickList() = default;
    ~JoystickList();
    JoystickList(const JoystickList&) = delete;
    JoystickList& operator=(const JoystickList&) = delete;

    const std::vector<JoystickReader*>& Readers() const { return m_Readers; }
    // The controllers the readers hold.
    std::vector<int32_t> TakenIds() const;

private:
    friend class JoystickReader;
    std::vector<JoystickReader*> m_Readers;
};

class JoystickReader {
public:
    static constexpr int kStates = 31;
    static constexpr int kAxisXLow = 29, kAxisXHigh = 30, kAxisYLow = 27, kAxisYHigh = 28;
    static constexpr uint32_t kLowEnd = 0x3FFF;   // an axis at or below: pushed left / up
    static constexpr uint32_t kHighEnd = 0xC000;  // above: pushed right / down
    static constexpr int kBatch = 10;             // changes read at a time

    explicit JoystickReader(JoystickList& list);
    // Close.
    ~JoystickReader();
    JoystickReader(const JoystickReader&) = delete;
    JoystickReader& operator=(const JoystickReader&) = delete;

    // Takes the first controller no reader of the list holds and joins the list; false (closed)
    // when there is none.
    bool Open();
    // Lets the controller go and leaves the list.
    void Close();
    bool IsOpen() const { return m_Device != nullptr; }

    // The key reported for a state bit (0..30); all 0 at first.
    void Map(int bit, uint32_t key);
    // Reads the changes since the last poll; the keys of the bits that went down meanwhile or are
    // held, OR-ed together. A controller that was unplugged is taken up again when it is back,
    // with every state released; 0 while it is away.
    uint32_t Poll();
    uint32_t States() const { return m_States; }

private:
    friend class JoystickList;
    // Applies one change; the bits that went down.
    uint32_t apply(const platform::window::JoystickEvent& e);

    JoystickList* m_List; // null once the list is gone
    std::unique_ptr<platform::window::Joystick> m_Device;
    uint32_t m_Map[kStates] = {};
    uint32_t m_States = 0;
};
