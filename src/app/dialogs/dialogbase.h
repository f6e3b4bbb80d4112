#pragma once
// The base of the dialogs that edit a record: the working copy m_Data that the dialog's controls
// edit and the saved copy that cancelling restores. The caller copies its record into m_Data
// before DoModal and takes it back only when the result is not 0, so a cancelled dialog leaves
// the caller's record untouched.

#include "platform/ui/dialog.h"

#include <string>
#include <utility>

template <class T>
class DialogBaseData : public platform::ui::DialogModel {
public:
    DialogBaseData(std::string title, int width, int height) : DialogModel(std::move(title), width, height) {}

    // Saves the working copy, shows the dialog and returns its end code; 0 puts the saved copy
    // back.
    int DoModal()
    {
        m_Saved = m_Data;
        const int result = platform::ui::runDialog(*this);
        if (result == 0) {
            m_Data = m_Saved;
        }
        return result;
    }
    // Saves the working copy and shows the dialog modeless; false when nothing shows it.
    bool CreateModeless()
    {
        m_Saved = m_Data;
        return platform::ui::openDialog(*this);
    }
    void Revert() { m_Data = m_Saved; }

    T m_Data{};
    T m_Saved{};
};
