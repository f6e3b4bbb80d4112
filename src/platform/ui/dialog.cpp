/*
 * Runs dialogs that exist as plain tables of controls, turns user input into commands, and works
 * out where a dialog stands in pixels. An input operation looks its control up through target,
 * changes it, and passes a Command through notify to command, where a registered handler takes
 * precedence over the built-in answers for OK, Cancel, Enter and Esc. runDialog and openDialog
 * call start before handing the model to the current service, because start restores the controls
 * and clears the previous end. Ending is a stored result that the input operations check first, so
 * a handler may end the dialog in the middle of an operation.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::ui {
namespace {

// The virtual-key codes the dialogs answer by themselves.
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;

// Null stands for the fallback service. The pointer is not owned, so an installed service has to
// outlive its installation.
std::atomic<DialogService*> g_service{nullptr};

StderrDialogs& fallback()
{
    // Built on first use, so it is there even when a dialog is run before anything has been
    // installed.
    static StderrDialogs instance;
    return instance;
}

DialogService& service()
{
    // Read afresh on each call, so a newly installed service takes effect with the next dialog
    // operation. The acquire pairs with the exchange in setDialogService.
    DialogService* installed = g_service.load(std::memory_order_acquire);
    return installed ? *installed : fallback();
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past a shorter b. The casts are needed because std::tolower is undefined for negative char
    // values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool allDigits(const std::string& text)
{
    // Empty text passes, which lets the user clear a number edit; number() then reads that edit as
    // nothing.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

DialogModel::DialogModel(std::string title, int width, int height)
    : m_title(std::move(title)), m_width(width), m_height(height)
{
}

Control& DialogModel::add(ControlKind kind, int id, std::string text, DialogRect rect)
{
    // A deque keeps references to its elements valid when it grows at the end, so the reference
    // returned here can still be used after more controls are added. It should not be kept across
    // start(), which replaces the table.
    Control& control = m_controls.emplace_back();
    control.id = id;
    control.kind = kind;
    control.text = std::move(text);
    control.rect = rect;
    return control;
}

Control* DialogModel::control(int id)
{
    // Searches in the order of adding, so of several controls sharing an id, as labels with
    // kIdStatic do, only the first can be reached this way.
    auto found = std::find_if(m_controls.begin(), m_controls.end(), [id](const Control& c) { return c.id == id; });
    return found == m_controls.end() ? nullptr : &*found;
}

const Control* DialogModel::control(int id) const
{
    // Borrows the non-const search; the cast is harmless to the table because that search changes
    // nothing.
    return const_cast<DialogModel*>(this)->control(id);
}

std::string DialogModel::text(int id) const
{
    const Control* c = control(id);
    return c ? c->text : std::string();
}

bool DialogModel::checked(int id) const
{
    const Control* c = control(id);
    return c && c->checked;
}

bool DialogModel::enabled(int id) const
{
    const Control* c = control(id);
    return c && c->enabled;
}

bool DialogModel::visible(int id) const
{
    const Control* c = control(id);
    return c && c->visible;
}

int DialogModel::value(int id) const
{
    const Control* c = control(id);
    return c ? c->value : 0;
}

int DialogModel::selection(int id) const
{
    const Control* c = control(id);
    return c ? c->selection : -1;
}

std::optional<int> DialogModel::number(int id) const
{
    const Control* c = control(id);
    if (!c) {
        return std::nullopt;
    }
    const char* s = c->text.c_str();
    char* end = nullptr;
    // strtol reports overflow only through errno and does not reset it, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // end == s means no digits were read, as for empty text. strtol itself skips leading blanks,
    // so only the trailing ones are skipped below: " 12 " gives 12, while "12px" stops at the p
    // and gives nothing.
    if (end == s || errno != 0) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    // The limit also guarantees that the long fits the int returned.
    if (*end != '\0' || v < -100000 || v > 100000) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

void DialogModel::setText(int id, std::string text)
{
    if (Control* c = control(id)) {
        c->text = std::move(text);
    }
}

void DialogModel::setNumber(int id, int number)
{
    setText(id, std::to_string(number));
}

void DialogModel::setChecked(int id, bool checked)
{
    if (Control* c = control(id)) {
        c->checked = checked;
    }
}

void DialogModel::setEnabled(int id, bool enabled)
{
    if (Control* c = control(id)) {
        c->enabled = enabled;
    }
}

void DialogModel::setEnabled(int first, int last, bool enabled)
{
    // Goes over the table rather than through control(), so controls that share an id within the
    // range are all set.
    for (Control& c : m_controls) {
        if (c.id >= first && c.id <= last) {
            c.enabled = enabled;
        }
    }
}

void DialogModel::setVisible(int id, bool visible)
{
    if (Control* c = control(id)) {
        c->visible = visible;
    }
}

void DialogModel::setRange(int id, int minimum, int maximum)
{
    if (Control* c = control(id)) {
        // Bounds given the wrong way round are swapped, since std::clamp requires the lower one
        // first: 10, 0 becomes 0..10.
        c->minimum = std::min(minimum, maximum);
        c->maximum = std::max(minimum, maximum);
        c->value = std::clamp(c->value, c->minimum, c->maximum);
    }
}

void DialogModel::setValue(int id, int value)
{
    if (Control* c = control(id)) {
        // Clamped to the range in force now, so the range is set before the value. With the
        // default 0..100, setting 200 stores 100, and a later setRange to 0..255 leaves it at 100.
        c->value = std::clamp(value, c->minimum, c->maximum);
    }
}

void DialogModel::setItems(int id, std::vector<std::string> items)
{
    if (Control* c = control(id)) {
        c->items = std::move(items);
        // An old index could name a different item or lie past the end of the new list. A
        // selection is therefore set after the items.
        c->selection = -1;
    }
}

void DialogModel::setSelection(int id, int index)
{
    if (Control* c = control(id)) {
        c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
    }
}

int DialogModel::findItem(int id, const std::string& text) const
{
    const Control* c = control(id);
    if (!c) {
        return -1;
    }
    for (size_t i = 0; i < c->items.size(); ++i) {
        if (equalIgnoringCase(c->items[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void DialogModel::checkRadio(int first, int last, int id)
{
    // Chooses by id range, whereas click() clears by group. An id outside first..last clears the
    // range and checks nothing.
    for (Control& c : m_controls) {
        if (c.kind == ControlKind::RadioButton && c.id >= first && c.id <= last) {
            c.checked = c.id == id;
        }
    }
}

int DialogModel::checkedRadio(int group) const
{
    for (const Control& c : m_controls) {
        if (c.kind == ControlKind::RadioButton && c.group == group && c.checked) {
            return c.id;
        }
    }
    return 0;
}

Control* DialogModel::target(int id, std::initializer_list<ControlKind> kinds)
{
    // The common gate for user input: once the dialog has ended nothing can be reached, and
    // setters called from code do not pass through here.
    if (finished()) {
        return nullptr;
    }
    Control* c = control(id);
    if (!c || !c->visible || !c->enabled || std::find(kinds.begin(), kinds.end(), c->kind) == kinds.end()) {
        return nullptr;
    }
    return c;
}

bool DialogModel::notify(int id, Notify what)
{
    // The answer of command is dropped on purpose of the return value: true means the input was
    // accepted, even when no handler wanted it. key() and close() return command's own answer
    // instead.
    command(Command{id, what, 0});
    return true;
}

bool DialogModel::click(int id)
{
    Control* c = target(id, {ControlKind::Button, ControlKind::DefaultButton, ControlKind::CheckBox,
                             ControlKind::RadioButton, ControlKind::ArrowButton, ControlKind::Swatch});
    if (!c) {
        return false;
    }
    // The state changes before the notification, so a Clicked handler reads the new check mark.
    if (c->kind == ControlKind::CheckBox) {
        c->checked = !c->checked;
    } else if (c->kind == ControlKind::RadioButton) {
        for (Control& other : m_controls) {
            if (other.kind == ControlKind::RadioButton && other.group == c->group) {
                other.checked = false;
            }
        }
        c->checked = true;
    }
    return notify(id, Notify::Clicked);
}

bool DialogModel::type(int id, std::string text)
{
    Control* c = target(id, {ControlKind::Edit, ControlKind::NumberEdit});
    // A number edit refuses the whole text over a single non-digit; a minus sign counts as one.
    if (!c || (c->kind == ControlKind::NumberEdit && !allDigits(text))) {
        return false;
    }
    if (c->limit > 0 && text.size() > static_cast<size_t>(c->limit)) {
        text.resize(static_cast<size_t>(c->limit));
    }
    // Compared after the cut to the limit. With limit 3 and "123" in the edit, typing "1234" is
    // cut back to "123", so it is accepted but sends no Changed.
    if (text == c->text) {
        return true;
    }
    c->text = std::move(text);
    return notify(id, Notify::Changed);
}

bool DialogModel::leave(int id)
{
    return target(id, {ControlKind::Edit, ControlKind::NumberEdit}) && notify(id, Notify::FocusLost);
}

bool DialogModel::choose(int id, int item)
{
    Control* c = target(id, {ControlKind::ListBox, ControlKind::ComboBox});
    if (!c || item < 0 || item >= static_cast<int>(c->items.size())) {
        return false;
    }
    // Choosing the item already selected still sends SelectionChanged; only type() keeps quiet
    // about an unchanged state.
    c->selection = item;
    return notify(id, Notify::SelectionChanged);
}

bool DialogModel::doubleClick(int id, int item)
{
    Control* c = target(id, {ControlKind::ListBox});
    // choose() sends SelectionChanged first. If its handler ends the dialog, DoubleClicked is not
    // sent and the answer is false.
    return c && choose(id, item) && !finished() && notify(id, Notify::DoubleClicked);
}

bool DialogModel::slide(int id, int position)
{
    Control* c = target(id, {ControlKind::Slider});
    if (!c) {
        return false;
    }
    c->value = std::clamp(position, c->minimum, c->maximum);
    return notify(id, Notify::Changed);
}

bool DialogModel::spin(int id, int step)
{
    Control* c = target(id, {ControlKind::Spinner});
    if (!c) {
        return false;
    }
    // The buddy's text is the position as the user may have typed it.
    int from = c->value;
    // A spinner at 5 whose buddy reads "12" steps by 1 to 13, not 6. Buddy text that is no number
    // falls back to the spinner's own position.
    if (c->buddy != 0) {
        from = number(c->buddy).value_or(from);
    }
    c->value = std::clamp(from + step, c->minimum, c->maximum);
    // Kept before the notification, so the buddy receives the position of this step even if the
    // Changed handler moves the spinner.
    const int value = c->value;
    notify(id, Notify::Changed);
    // The handler may have ended the dialog, in which case the buddy stays as it is. setNumber
    // does not notify, so the buddy's Changed is sent separately.
    if (c->buddy != 0 && control(c->buddy) && !finished()) {
        setNumber(c->buddy, value);
        notify(c->buddy, Notify::Changed);
    }
    return true;
}

bool DialogModel::press(int id)
{
    Control* c = target(id, {ControlKind::ArrowButton});
    if (!c) {
        return false;
    }
    c->held = true;
    return notify(id, Notify::Pressed);
}

bool DialogModel::release(int id)
{
    // Looked up with control() instead of target(), which would refuse a hidden or disabled arrow.
    // The held flag makes a release without an earlier press a refusal.
    Control* c = control(id);
    // Letting go always counts: a control disabled while held must not stay held.
    if (finished() || !c || c->kind != ControlKind::ArrowButton || !c->held) {
        return false;
    }
    c->held = false;
    return notify(id, Notify::Released);
}

bool DialogModel::key(int virtualKey)
{
    return !finished() && command(Command{0, Notify::Key, virtualKey});
}

bool DialogModel::close()
{
    return !finished() && command(Command{0, Notify::Closed, 0});
}

bool DialogModel::apply(const DialogInput& input)
{
    using Action = DialogInput::Action;
    switch (input.action) {
    case Action::Click: return click(input.id);
    case Action::Type: return type(input.id, input.text);
    case Action::Leave: return leave(input.id);
    case Action::Choose: return choose(input.id, input.value);
    case Action::DoubleClick: return doubleClick(input.id, input.value);
    case Action::Slide: return slide(input.id, input.value);
    case Action::Spin: return spin(input.id, input.value);
    case Action::Press: return press(input.id);
    case Action::Release: return release(input.id);
    case Action::Key: return key(input.value);
    case Action::Close: return close();
    }
    return false;
}

void DialogModel::on(int id, Notify what, Handler handler)
{
    // Keeps at most one entry for each pair of id and notification, so command can stop at the
    // first match.
    for (Entry& entry : m_handlers) {
        if (entry.id == id && entry.notify == what) {
            entry.handler = std::move(handler);
            return;
        }
    }
    m_handlers.push_back({id, what, std::move(handler)});
}

bool DialogModel::command(const Command& command)
{
    // A registered handler replaces the built-in answer entirely: with a handler on OK, the dialog
    // stays open unless that handler calls end().
    for (const Entry& entry : m_handlers) {
        if (entry.id == command.id && entry.notify == command.notify) {
            entry.handler();
            return true;
        }
    }
    switch (command.notify) {
    case Notify::Clicked:
        if (command.id == kIdOk) {
            end(kEndOk);
            return true;
        }
        if (command.id == kIdCancel) {
            end(m_cancelResult);
            return true;
        }
        return false;
    case Notify::Closed:
        end(m_cancelResult);
        return true;
    case Notify::Key:
        if (command.key == kKeyReturn) {
            auto isDefault = [](const Control& c) { return c.kind == ControlKind::DefaultButton; };
            auto found = std::find_if(m_controls.begin(), m_controls.end(), isDefault);
            // Goes through click(), so the button's own handler runs and a hidden or disabled
            // button refuses. A default button that refuses is not followed by a try at OK.
            return click(found != m_controls.end() ? found->id : kIdOk);
        }
        if (command.key == kKeyEscape) {
            if (click(kIdCancel)) {
                return true;
            }
            // A box whose one button is OK (the about box) goes as a box with only OK does.
            auto isButton = [](const Control& c) {
                return c.kind == ControlKind::Button || c.kind == ControlKind::DefaultButton;
            };
            // Counts buttons whether or not they are visible or enabled, so a dialog with a hidden
            // second button does not take this way out.
            if (std::count_if(m_controls.begin(), m_controls.end(), isButton) == 1) {
                return click(kIdOk);
            }
            return false;
        }
        return false;
    default:
        return false;
    }
}

void DialogModel::start()
{
    // The first start saves the table and later ones restore it, so controls added after the first
    // start vanish at the next. Handlers, title and placement are not part of the table and carry
    // over.
    if (m_built) {
        m_controls = *m_built;
    } else {
        m_built = m_controls;
    }
    // Cleared before onInit, so onInit may itself end the dialog and have that end stand.
    m_result.reset();
    onInit();
}

void DialogModel::end(int result)
{
    // Later ends are ignored, which is what lets abandon() be called on a dialog that may already
    // have ended.
    if (!m_result) {
        m_result = result;
    }
}

std::string displayText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone ampersand at the very end has nothing to mark and is shown as it is. Because the
        // character after the mark is copied without being examined, "&&&x" shows "&x".
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i; // "&x" shows x, "&&" shows one ampersand
        }
        shown += text[i];
    }
    return shown;
}

int textUnits(const std::string& text)
{
    // Marks take no room: "&Load" shows four characters and gives 16 units.
    return 4 * static_cast<int>(displayText(text).size());
}

// ---- layout ---------------------------------------------------------------------------------

PixelRect DialogLayout::place(const DialogRect& rect) const
{
    // Starts from the client area, so the caption is already allowed for. With a unit of 1.5 and a
    // client left of 100, x 10 and width 40 span 115 to 175.
    PixelRect area = client();
    float left = area.left + static_cast<float>(rect.x) * unit;
    float top = area.top + static_cast<float>(rect.y) * unit;
    return {left, top, left + static_cast<float>(rect.width) * unit, top + static_cast<float>(rect.height) * unit};
}

PixelRect centred(float width, float height, float areaWidth, float areaHeight)
{
    float left = (areaWidth - width) * 0.5f;
    float top = (areaHeight - height) * 0.5f;
    return {left, top, left + width, top + height};
}

DialogLayout layoutDialog(const DialogModel& model, int backBufferWidth, int backBufferHeight)
{
    // Sizes below 1 are raised to 1, so a minimised window or an empty dialog causes no division
    // by zero.
    const float areaWidth = static_cast<float>(std::max(backBufferWidth, 1));
    const float areaHeight = static_cast<float>(std::max(backBufferHeight, 1));
    const float widthUnits = static_cast<float>(std::max(model.width(), 1));
    const float heightUnits =
        static_cast<float>(std::max(model.height(), 1) + (model.hasCaption() ? DialogLayout::kCaptionUnits : 0));
    // The 640x480 screen's scale, the smaller of the two ways, so the dialog keeps its shape.
    const float screenScale = std::min(areaWidth / 640.0f, areaHeight / 480.0f);

    DialogLayout layout;
    // On a 1280x960 back buffer the screen scale is 2, so a unit is 3 pixels. A 200x100 dialog
    // with a caption is 112 units high and becomes 600x336 pixels, 36 of them caption. The other
    // two terms take over only when that would not fit.
    layout.unit = std::min({DialogLayout::kUnitPixels * screenScale, areaWidth / widthUnits, areaHeight / heightUnits});
    layout.caption = model.hasCaption() ? DialogLayout::kCaptionUnits * layout.unit : 0.0f;
    const float width = widthUnits * layout.unit;
    const float height = heightUnits * layout.unit;
    const Placement& placement = model.placement();
    if (placement.kind == Placement::Kind::DockRight) {
        // The window's height alone sets the scale: the dock is as tall as the window and only as
        // wide as its units make it.
        const float dockScale = areaHeight / 480.0f;
        // In an 800x960 window the scale is 2 by height, against 1.25 by the smaller side, so a
        // captioned 200x100 dock gets 3 pixels per unit and is 600 wide. The width still caps the
        // unit, so the dock cannot outgrow the window.
        layout.unit = std::min({DialogLayout::kUnitPixels * dockScale, areaWidth / widthUnits, areaHeight / heightUnits});
        layout.caption = model.hasCaption() ? DialogLayout::kCaptionUnits * layout.unit : 0.0f;
        layout.window = {areaWidth - widthUnits * layout.unit, 0.0f, areaWidth, areaHeight};
        return layout;
    }
    switch (placement.kind) {
    case Placement::Kind::Centre:
        layout.window = centred(width, height, areaWidth, areaHeight);
        break;
    case Placement::Kind::TopRight:
        layout.window = {areaWidth - width, 0.0f, areaWidth, height};
        break;
    case Placement::Kind::At: {
        // Kept on the back buffer as a whole.
        float left = std::clamp(static_cast<float>(placement.x) * screenScale, 0.0f, areaWidth - width);
        float top = std::clamp(static_cast<float>(placement.y) * screenScale, 0.0f, areaHeight - height);
        layout.window = {left, top, left + width, top + height};
        break;
    }
    case Placement::Kind::ScreenFraction: {
        // The fractions fix the window and the unit then follows. On 1280x960, fractions of 0.25
        // and 0.5 give 320x480 pixels; a captioned 200x100 dialog then gets 320 / 200 = 1.6 pixels
        // per unit instead of 3.
        const float w = std::clamp(std::round(areaWidth * placement.widthFraction), 1.0f, areaWidth);
        const float h = std::clamp(std::round(areaHeight * placement.heightFraction), 1.0f, areaHeight);
        // The caption keeps its height in units; the controls keep their units inside the rest.
        layout.unit = std::min({DialogLayout::kUnitPixels * screenScale, w / widthUnits, h / heightUnits});
        layout.caption = model.hasCaption() ? DialogLayout::kCaptionUnits * layout.unit : 0.0f;
        layout.window = centred(w, h, areaWidth, areaHeight);
        break;
    }
    // Not reached, as a docked dialog has returned above; the case leaves every placement kind
    // named in the switch.
    case Placement::Kind::DockRight:
        break;
    }
    return layout;
}

int dockedWidth(const DialogModel& model, int windowWidth, int windowHeight)
{
    // Rounded up so the margin covers a partly used last pixel: 590.4 gives 591.
    return static_cast<int>(std::ceil(layoutDialog(model, windowWidth, windowHeight).window.width()));
}

// ---- the service ----------------------------------------------------------------------------

int runDialog(DialogModel& model)
{
    // start comes first because the service expects a freshly opened model, and a model run before
    // would still carry its old end.
    model.start();
    service().show(model);
    // A service that returned with the dialog still open has not shown it.
    model.abandon();
    return model.result();
}

bool openDialog(DialogModel& model)
{
    model.start();
    return service().open(model);
}

void closeDialog(DialogModel& model)
{
    // Goes to the service installed at this moment, so a modeless dialog is closed before the
    // service that opened it is replaced.
    service().close(model);
}

DialogService* setDialogService(DialogService* service)
{
    // Swaps and returns the old pointer in one step. A null answer means the fallback was in use,
    // and passing it back restores that.
    return g_service.exchange(service, std::memory_order_acq_rel);
}

void StderrDialogs::show(DialogModel& model)
{
    // Keeps an end that onInit may already have set, and the line below then prints that code.
    model.abandon();
    std::fprintf(stderr, "[%s] dialog not shown\n  -> %d\n", model.title().c_str(), model.result());
    std::fflush(stderr);
}

bool StderrDialogs::open(DialogModel& model)
{
    // The model is not ended here; the false answer is the caller's only sign that nothing is up.
    std::fprintf(stderr, "[%s] dialog not shown\n", model.title().c_str());
    std::fflush(stderr);
    return false;
}

ScriptedDialogs::ScriptedDialogs(std::initializer_list<Script> scripts) : m_scripts(scripts) {}

ScriptedDialogs::~ScriptedDialogs()
{
    if (m_installed) {
        // Puts back what install() found, so nested instances are to be destroyed in the reverse
        // order of installing.
        setDialogService(m_previous);
    }
}

void ScriptedDialogs::install()
{
    // A second install would record this object as its own predecessor, and the destructor would
    // then leave a pointer to a destroyed service installed.
    if (m_installed) {
        return;
    }
    m_previous = setDialogService(this);
    m_installed = true;
}

void ScriptedDialogs::push(Script script)
{
    m_scripts.push_back(std::move(script));
}

size_t ScriptedDialogs::play(DialogModel& model, bool modeless)
{
    // Dialogs the script opens from this one are recorded behind it meanwhile, so the record is
    // reached by its index: the list may have moved.
    const size_t index = m_shown.size();
    Shown& shown = m_shown.emplace_back();
    shown.title = model.title();
    shown.modeless = modeless;
    // A copy, so the record keeps the controls as they stood before the script changes them.
    shown.controls = model.controls();
    if (!m_scripts.empty()) {
        // Taken off the queue before it is played, so a dialog opened by one of its steps gets the
        // next script. With no script left, the dialog is only recorded.
        Script script = std::move(m_scripts.front());
        m_scripts.pop_front();
        for (size_t i = 0; i < script.size(); ++i) {
            // A refused step does not stop the script. After a click that ends the dialog, the
            // remaining steps are all listed as refused, and so is a key that nothing used.
            if (!model.apply(script[i])) {
                m_shown[index].refused.push_back(i);
            }
        }
    }
    m_shown[index].result = model.result();
    return index;
}

void ScriptedDialogs::show(DialogModel& model)
{
    const size_t index = play(model, false);
    // The work the dialog follows runs on another thread; it is waited for, not timed.
    while (model.idle()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    model.abandon();
    // Written again because idling may have ended the dialog with another code than play()
    // recorded.
    m_shown[index].result = model.result();
}

bool ScriptedDialogs::open(DialogModel& model)
{
    play(model, true);
    // Reopening a model adds another record but no second entry here, so one close removes it.
    // Only the pointer is held, and a model that has ended stays listed until close.
    if (std::find(m_open.begin(), m_open.end(), &model) == m_open.end()) {
        m_open.push_back(&model);
    }
    return true;
}

void ScriptedDialogs::close(DialogModel& model)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), &model), m_open.end());
}

} // namespace platform::ui
