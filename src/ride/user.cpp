#include "ride/user.h"

#include <cstring>

namespace {
constexpr float kDefaultAeroDrag = 8.0f;
constexpr float kDefaultTireDrag = 0.006f;
} // namespace

User::User()
{
    Init();
    std::snprintf(m_Record.name, sizeof m_Record.name, "%s", "N/A");
    std::snprintf(m_Record.sex, sizeof m_Record.sex, "%s", "M");
    m_Record.age = 21;
    m_Record.weightLb = 150.0f;
    m_Record.lowerHr = 60.0f;
    m_Record.upperHr = 70.0f;
}

User::User(const UserRecord* record)
{
    Init();
    if (record)
        m_Record = *record;
    if (m_Record.aeroDrag != 0.0f) {
        m_Record.tireDrag = kDefaultTireDrag;
        m_DragFactor = m_Record.aeroDrag / 8.0f;
    } else {
        m_DragFactor = 1.0f;
        m_Record.tireDrag = kDefaultTireDrag;
        m_Record.aeroDrag = kDefaultAeroDrag;
    }
}

User::~User()
{
    if (m_File)
        std::fclose(m_File);
}

void User::Init()
{
    std::memset(&m_Record, 0, sizeof m_Record);
    m_DragFactor = 1.0f;
    m_Record.aeroDrag = kDefaultAeroDrag;
    m_Record.tireDrag = kDefaultTireDrag;
    m_Extra = 200.0f;
    m_Version = 1;
    m_Path.clear();
    m_File = nullptr;
    m_FileSize = 0;
}

void User::SetDragFactor(float factor)
{
    m_DragFactor = factor;
    m_Record.aeroDrag = factor * 8.0f;
}
