#pragma once
// The handlebar keypad of a trainer as the screens read it. The decoder's key byte carries key n
// (1..6) in bit n; bit 0 is the heart-rate strap's contact flag, which comes and goes with the
// strap and is never a key.

#include <cstdint>

class TrainerSlots;

inline constexpr uint8_t kKeypadKeys = 0x7E;

constexpr uint8_t keypadKey(int n)
{
    return uint8_t(1u << n);
}

// The key byte of the trainer in the slot as its decoder last read it; 0 without a trainer.
uint8_t trainerKeys(const TrainerSlots& trainers, int slot);

// Keys that go down between one reading and the next.
class KeypadPresses {
public:
    // The reading the next one is compared with (keys already held count as held, not pressed).
    void Reset(uint8_t keys) { m_Previous = keys; }
    // The keys down in this reading that were up in the last one; the strap's flag is left out.
    uint8_t Pressed(uint8_t keys)
    {
        const uint8_t pressed = uint8_t(keys & ~m_Previous & kKeypadKeys);
        m_Previous = keys;
        return pressed;
    }

private:
    uint8_t m_Previous = 0;
};
