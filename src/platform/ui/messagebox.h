#pragma once
// Message boxes. Code that asks the user something calls messageBox(); what shows the box is a
// service installed by the application (its on-screen view), by tests (ScriptedMessageBoxes), or
// the default, which writes the box to standard error and takes its default button, so nothing
// ever blocks a run without a screen.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Question, Warning, Error };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    int defaultButton = 0; // index into the buttons shown, left to right
};

// The answers a box can give, left to right, and the one its default button gives.
std::vector<Answer> answersOf(Buttons buttons);
Answer defaultAnswer(const MessageBoxRequest& request);

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box modally and returns the button the user chose.
    virtual Answer show(const MessageBoxRequest& request) = 0;
};

Answer messageBox(const MessageBoxRequest& request);
inline Answer messageBox(std::string text, std::string caption, Buttons buttons = Buttons::Ok,
                         Icon icon = Icon::None, int defaultButton = 0)
{
    return messageBox(MessageBoxRequest{std::move(text), std::move(caption), buttons, icon, defaultButton});
}

// Installs a service (nullptr restores the default); returns the previous one. The caller keeps
// ownership.
MessageBoxService* setMessageBoxService(MessageBoxService* service);

// Writes each box to standard error and answers its default button.
class StderrMessageBoxes : public MessageBoxService {
public:
    Answer show(const MessageBoxRequest& request) override;
};

// Test double: answers from a script, records every box shown. When the script runs out it answers
// the default button.
class ScriptedMessageBoxes : public MessageBoxService {
public:
    ScriptedMessageBoxes() = default;
    explicit ScriptedMessageBoxes(std::initializer_list<Answer> script) : m_script(script) {}
    ~ScriptedMessageBoxes() override;

    void push(Answer answer);
    Answer show(const MessageBoxRequest& request) override;
    std::vector<MessageBoxRequest> shown() const;
    size_t count() const;

    // Installs itself for its lifetime.
    void install();

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_script;
    std::vector<MessageBoxRequest> m_shown;
    bool m_installed = false;
    MessageBoxService* m_previous = nullptr;
};

} // namespace platform::ui
