/*
 * Reads a slot's key byte through its trainer and decoder, giving 0 where either is null.
 */
#include "app/keypad.h"

#include "app/appservices.h"
#include "ride/decoder.h"
#include "ride/kadrixbase.h"

uint8_t trainerKeys(const TrainerSlots& trainers, int slot)
{
    const KadrixBase* trainer = trainers.Trainer(slot);
    const Decoder* decoder = trainer ? trainer->GetDecoder() : nullptr;
    return decoder ? decoder->m_Keys : 0;
}
