/*
 * Routes each question to the service held in one atomic pointer, or to a local printing one when
 * that pointer is null. The printing and the scripted service share one lookup for the default
 * answer. The pointer is borrowed, so an installed object must outlive its installation. The
 * scripted service puts its predecessor back when destroyed, so nested installs must end in
 * reverse order.
 */
#include "platform/ui/messagebox.h"

#include <atomic>
#include <cstdio>

namespace platform::ui {
namespace {

std::atomic<MessageBoxService*> g_service{nullptr};

StderrMessageBoxes& fallback()
{
    static StderrMessageBoxes instance;
    return instance;
}

const char* nameOf(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    return "?";
}

} // namespace

std::vector<Answer> answersOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    }
    return {Answer::Ok};
}

Answer defaultAnswer(const MessageBoxRequest& request)
{
    std::vector<Answer> answers = answersOf(request.buttons);
    int index = request.defaultButton;
    // An index outside the set falls back to the first button: with YesNo, 2 becomes 0 and gives
    // Yes. answersOf never returns an empty list, so index 0 exists.
    if (index < 0 || index >= static_cast<int>(answers.size())) index = 0;
    return answers[static_cast<size_t>(index)];
}

Answer messageBox(const MessageBoxRequest& request)
{
    MessageBoxService* service = g_service.load(std::memory_order_acquire);
    return (service ? *service : static_cast<MessageBoxService&>(fallback())).show(request);
}

MessageBoxService* setMessageBoxService(MessageBoxService* service)
{
    return g_service.exchange(service, std::memory_order_acq_rel);
}

Answer StderrMessageBoxes::show(const MessageBoxRequest& request)
{
    Answer answer = defaultAnswer(request);
    std::fprintf(stderr, "[%s] %s\n  -> %s\n", request.caption.c_str(), request.text.c_str(), nameOf(answer));
    std::fflush(stderr);
    return answer;
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    if (m_installed) setMessageBoxService(m_previous);
}

void ScriptedMessageBoxes::install()
{
    // A second install would store this object as its own predecessor, and the destructor would
    // then leave a dangling pointer installed.
    if (m_installed) return;
    m_previous = setMessageBoxService(this);
    m_installed = true;
}

void ScriptedMessageBoxes::push(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(answer);
}

Answer ScriptedMessageBoxes::show(const MessageBoxRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the script is consulted, so boxes answered by default count too.
    m_shown.push_back(request);
    if (m_script.empty()) return defaultAnswer(request);
    Answer answer = m_script.front();
    m_script.pop_front();
    return answer;
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

size_t ScriptedMessageBoxes::count() const
{
    std::lock_guard lock(m_mutex);
    return m_shown.size();
}

} // namespace platform::ui
