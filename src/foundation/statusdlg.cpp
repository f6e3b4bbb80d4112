/*
 * Builds a progress window with one line of text, and runs the file box. While the modal loop
 * runs, the dialog holds the caller's work function; the idle call asks it and ends the loop when
 * it answers false. The line's text is kept in the dialog as well as in the control, because
 * opening resets the control and the text must then be put back. The file box does its work in the
 * constructor, and the object afterwards only holds the result.
 */
#include "foundation/statusdlg.h"

#include "platform/ui/filechooser.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace ui = platform::ui;

namespace {

constexpr uint32_t kStatusBackground = 0xFF500000u; // RGB(80, 0, 0)
constexpr uint32_t kStatusText = 0xFF00FF00u;       // RGB(0, 255, 0)
constexpr int kTextSize = 31;
constexpr int kTextHeightUnits = 8;

int rounded(float value)
{
    return static_cast<int>(std::lround(value));
}

int units(float pixels)
{
    return rounded(pixels / ui::DialogLayout::kUnitPixels);
}

} // namespace

staticText::staticText(ui::DialogModel& parent, const char* text, float fx, float fy, float fw, float fh, int id,
                       uint32_t colour)
    : m_Parent(parent), m_Fx(fx), m_Fy(fy), m_Fw(fw), m_Fh(fh), m_Id(id),
      m_Automatic(fx < 0 || fy < 0 || fw < 0 || fh < 0)
{
    std::string kept = std::string(text ? text : "").substr(0, kTextSize);
    // Added with an empty rectangle; place finds the control by its id and fills the rectangle in.
    ui::Control& control = parent.add(ui::ControlKind::Static, id, kept, {});
    control.colour = colour;
    place(kept);
}

void staticText::place(const std::string& text)
{
    ui::Control* control = m_Parent.control(m_Id);
    if (!control) {
        return;
    }
    const int w = m_Parent.width(), h = m_Parent.height();
    ui::DialogRect r;
    if (!m_Automatic) {
        // In a client area 200 units wide, an fx of 0.25 puts the left edge at 50.
        r = {rounded(static_cast<float>(w) * m_Fx), rounded(static_cast<float>(h) * m_Fy),
             rounded(static_cast<float>(w) * m_Fw), rounded(static_cast<float>(h) * m_Fh)};
    } else {
        // Measured as the text is drawn; the other sides keep their fractions.
        const int textWidth = ui::textUnits(text);
        r.width = m_Fw < 0 ? textWidth : rounded(static_cast<float>(w) * m_Fw);
        r.height = m_Fh < 0 ? kTextHeightUnits : rounded(static_cast<float>(h) * m_Fh);
        // A text 40 units wide in an area of 200 starts at 100 - 20 = 80.
        r.x = m_Fx < 0 ? w / 2 - textWidth / 2 : rounded(static_cast<float>(w) * m_Fx);
        r.y = m_Fy < 0 ? h / 2 - kTextHeightUnits / 2 : rounded(static_cast<float>(h) * m_Fy);
    }
    control->rect = r;
}

void staticText::setText(const std::string& text)
{
    // Only an automatic rectangle depends on the text; one given wholly by fractions stays as it
    // is.
    if (m_Automatic) {
        place(text);
    }
    m_Parent.setText(m_Id, text);
}

// The model is sized as if the screen were 640 x 480, and the caption's units come off the height
// because the fractions include it. The max calls keep both sides at 1 unit or more even for tiny
// fractions.
statusDlg::statusDlg(const std::string& title, float widthFraction, float heightFraction)
    : DialogModel(title, std::max(units(640.0f * widthFraction), 1),
                  std::max(units(480.0f * heightFraction) - ui::DialogLayout::kCaptionUnits, 1))
{
    setBackground(kStatusBackground);
    // As wide and high as those parts of the screen, caption included, whatever the screen's
    // shape, and centred on it.
    ui::Placement placement;
    placement.kind = ui::Placement::Kind::ScreenFraction;
    placement.widthFraction = widthFraction;
    placement.heightFraction = heightFraction;
    setPlacement(placement);
    m_LineText = std::make_unique<staticText>(*this, m_Text.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, kTextId, kStatusText);
}

void statusDlg::setText(const std::string& text)
{
    // Kept for onInit, which sets the line again from this copy.
    m_Text = text;
    m_LineText->setText(text);
}

void statusDlg::onInit()
{
    // Opening restores the table as built; the line stays what it was set to.
    m_LineText->setText(m_Text);
}

bool statusDlg::showWhile(std::function<bool()> working)
{
    // Asked once before opening, so work that is already finished shows no window and counts as
    // success.
    if (!working()) {
        return true;
    }
    // Must be set before runDialog, since onIdle reads it during the loop; it is emptied
    // afterwards so that nothing the function captured is held on to.
    m_Working = std::move(working);
    const int result = ui::runDialog(*this);
    m_Working = nullptr;
    return result == ui::kEndOk;
}

bool statusDlg::onIdle()
{
    if (m_Working && !m_Working()) {
        end(ui::kEndOk);
        return false;
    }
    return true;
}

fileSelector::fileSelector(const char* title, const char* filter, const char* initialFolder,
                           const char* defaultExtension, int filterIndex, bool open, const char* initialFile)
{
    ui::FileRequest request;
    request.title = title ? title : "";
    request.filter = filter ? filter : "";
    request.filterIndex = filterIndex;
    request.folder = initialFolder ? initialFolder : "";
    request.defaultExtension = defaultExtension ? defaultExtension : "";
    request.fileName = initialFile ? initialFile : "";
    request.save = !open;
    request.overwritePrompt = !open;
    // The suggested name, at most 259 characters of it, stands as the path until a choice replaces
    // it, so a cancel leaves it in place.
    m_Path = request.fileName.substr(0, kPathSize - 1);
    std::optional<std::string> chosen = ui::chooseFile(request, &m_FilterIndex);
    if (chosen) {
        m_Path = *chosen;
        m_Cancelled = false;
    }
    // Either kind of slash ends the folder: "a/b.crs" gives "a".
    size_t slash = m_Path.find_last_of("/\\");
    m_Folder = slash == std::string::npos ? m_Path : m_Path.substr(0, slash);
}
