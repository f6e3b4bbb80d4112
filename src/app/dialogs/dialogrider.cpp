/*
 * Builds the rider form and keeps its controls in step with a working RiderData. The constructor
 * copies the rider into m_Data and lays out controls and handlers; onInit then lists the images
 * and fills the controls. Weight and height enter m_Data when their box is left, the heart rates
 * push each other on screen, and the colour stays in m_Colour until OK. Accept gathers everything
 * through ReadControls, checks the name, saves the profile and ends the dialog. The unit choice
 * lives in the shared g_metricUnits, outside the working copy.
 */
#include "app/dialogs/dialogrider.h"

#include "foundation/globals.h"
#include "foundation/modaldialog.h"
#include "foundation/text.h"
#include "platform/sys/files.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ui = platform::ui;
using ui::Control;
using ui::ControlKind;

namespace {

// Slider positions are whole numbers, so a hue from 0 to 6 is kept in thousandths: hue 2.5 is
// position 2500, and the slider ends at 6000.
constexpr int kHueScale = 1000;
constexpr int kHueMax = 6 * kHueScale;
constexpr int kPictureRows = 64;
constexpr int kImageNameSize = 31;

// The hue scale beside the slider: red at the top (hue 6) through blue and green to red again at
// the bottom (hue 0), as the slider's positions run.
std::shared_ptr<const ui::Picture> huePicture()
{
    auto picture = std::make_shared<ui::Picture>();
    picture->width = 1;
    picture->height = kPictureRows;
    for (int row = 0; row < kPictureRows; ++row) {
        HsvColor c;
        c.SetRgb(1.0f, 0.0f, 0.0f, 1.0f);
        // Each row takes the hue at its middle, so row 0 gets about 5.95 and row 63 about 0.05.
        // The red set above supplies the full saturation and value.
        c.SetHue(6.0f * (1.0f - (static_cast<float>(row) + 0.5f) / kPictureRows));
        picture->pixels.push_back(c.ToArgb());
    }
    return picture;
}

// The colour with its hue kept and saturation and value full; a grey becomes red.
HsvColor fullColour(uint32_t argb)
{
    HsvColor given(argb);
    HsvColor c;
    c.SetRgb(1.0f, 0.0f, 0.0f, 1.0f);
    c.SetHue(given.HasHue() ? given.Hue() : 0.0f);
    return c;
}

} // namespace

DialogRider::DialogRider(const RiderData& rider, bool editExisting, const uint32_t* skinTones, int skinToneCount)
    : DialogBaseData("Rider Information", 250, 190), m_EditExisting(editExisting),
      m_SkinTones(skinTones, skinTones + std::max(skinToneCount, 0))
{
    // The record is in place before DoModal saves its copy, so a cancelled dialog falls back to
    // the rider given here.
    m_Data = rider;
    add(ControlKind::Static, ui::kIdStatic, "Name", {7, 9, 60, 10});
    add(ControlKind::Edit, IDC_NAME, "", {70, 7, 110, 12}).limit = RiderData::kNameSize - 1;
    add(ControlKind::Static, ui::kIdStatic, "Age", {7, 25, 60, 10});
    add(ControlKind::NumberEdit, IDC_AGE, "", {70, 23, 28, 12}).limit = 3;
    Control& age = add(ControlKind::Spinner, IDC_AGE_SPIN, "", {99, 23, 10, 12});
    age.buddy = IDC_AGE;
    age.minimum = 0;
    age.maximum = 120;
    add(ControlKind::Static, ui::kIdStatic, "Weight", {7, 41, 60, 10});
    add(ControlKind::NumberEdit, IDC_WEIGHT, "", {70, 39, 28, 12}).limit = 3;
    // The weight and height spinners get no range here, because theirs depend on the units and are
    // set in SetUnits.
    add(ControlKind::Spinner, IDC_WEIGHT_SPIN, "", {99, 39, 10, 12}).buddy = IDC_WEIGHT;
    add(ControlKind::Static, IDC_WEIGHT_UNITS, "", {112, 41, 20, 10});
    add(ControlKind::Static, ui::kIdStatic, "Height", {7, 57, 60, 10});
    add(ControlKind::NumberEdit, IDC_HEIGHT_WHOLE, "", {70, 55, 18, 12}).limit = 1;
    add(ControlKind::Spinner, IDC_HEIGHT_WHOLE_SPIN, "", {89, 55, 10, 12}).buddy = IDC_HEIGHT_WHOLE;
    add(ControlKind::Static, IDC_HEIGHT_WHOLE_UNITS, "", {101, 57, 8, 10});
    add(ControlKind::NumberEdit, IDC_HEIGHT_FRACTION, "", {111, 55, 18, 12}).limit = 2;
    add(ControlKind::Spinner, IDC_HEIGHT_FRACTION_SPIN, "", {130, 55, 10, 12}).buddy = IDC_HEIGHT_FRACTION;
    add(ControlKind::Static, IDC_HEIGHT_FRACTION_UNITS, "", {142, 57, 12, 10});
    add(ControlKind::RadioButton, IDC_METRIC, "Metric", {7, 73, 44, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_STANDARD, "Standard", {56, 73, 50, 10}).group = 1;
    add(ControlKind::RadioButton, IDC_MALE, "MALE", {7, 87, 44, 10}).group = 2;
    add(ControlKind::RadioButton, IDC_FEMALE, "FEMALE", {56, 87, 50, 10}).group = 2;
    add(ControlKind::Static, ui::kIdStatic, "Upper Heart Rate", {7, 103, 72, 10});
    add(ControlKind::NumberEdit, IDC_UPPER_HR, "", {80, 101, 24, 12}).limit = 3;
    Control& upper = add(ControlKind::Spinner, IDC_UPPER_HR_SPIN, "", {105, 101, 10, 12});
    upper.buddy = IDC_UPPER_HR;
    upper.minimum = 1;
    upper.maximum = 220;
    add(ControlKind::Static, ui::kIdStatic, "Lower Heart Rate", {7, 119, 72, 10});
    add(ControlKind::NumberEdit, IDC_LOWER_HR, "", {80, 117, 24, 12}).limit = 3;
    Control& lower = add(ControlKind::Spinner, IDC_LOWER_HR_SPIN, "", {105, 117, 10, 12});
    lower.buddy = IDC_LOWER_HR;
    lower.minimum = 0;
    lower.maximum = 219;
    add(ControlKind::Static, ui::kIdStatic, "Functional Threshold Power", {7, 135, 108, 10});
    add(ControlKind::NumberEdit, IDC_FTP, "", {118, 133, 30, 12}).limit = 4;
    add(ControlKind::Static, IDC_IMAGE_LABEL, "Rider Image", {7, 151, 48, 10});
    add(ControlKind::ComboBox, IDC_IMAGE, "", {58, 149, 100, 12});
    Control& hue = add(ControlKind::Slider, IDC_HUE, "", {200, 7, 14, 104});
    hue.direction = ui::Direction::Up;
    hue.maximum = kHueMax;
    add(ControlKind::Image, IDC_HUE_PICTURE, "", {216, 7, 12, 104}).picture = huePicture();
    add(ControlKind::Swatch, IDC_PREVIEW, "", {188, 117, 52, 22});
    add(ControlKind::Button, IDC_SKIN, "Skin Color", {188, 148, 52, 14});
    add(ControlKind::DefaultButton, ui::kIdOk, "OK", {70, 170, 50, 14});
    add(ControlKind::Button, ui::kIdCancel, "Cancel", {130, 170, 50, 14});

    onClick(ui::kIdOk, [this] { Accept(); });
    onClick(IDC_METRIC, [this] {
        // SetUnits reads the global, so it has to change first. It is not part of m_Data, and
        // cancelling this dialog does not put it back.
        g_metricUnits = true;
        SetUnits();
    });
    onClick(IDC_STANDARD, [this] {
        g_metricUnits = false;
        SetUnits();
    });
    // Typed values are checked when the box is left, not at each key, so the first digit of 150 is
    // not taken for a finished number.
    on(IDC_HEIGHT_WHOLE, ui::Notify::FocusLost, [this] { HeightLeft(true); });
    on(IDC_HEIGHT_FRACTION, ui::Notify::FocusLost, [this] { HeightLeft(false); });
    on(IDC_WEIGHT, ui::Notify::FocusLost, [this] { WeightLeft(); });
    on(IDC_LOWER_HR, ui::Notify::FocusLost, [this] { LowerLeft(); });
    on(IDC_UPPER_HR, ui::Notify::FocusLost, [this] { UpperLeft(); });
    on(IDC_LOWER_HR_SPIN, ui::Notify::Changed, [this] {
        const int lowerValue = value(IDC_LOWER_HR_SPIN);
        // The lower limit pushes the upper one ahead of it: with the upper at 150, stepping the
        // lower to 150 makes the upper 151. An empty upper box counts as 220, and the spinner's
        // maximum of 219 keeps the pushed value within 220.
        if (lowerValue >= number(IDC_UPPER_HR).value_or(220)) {
            setNumber(IDC_UPPER_HR, lowerValue + 1);
        }
    });
    on(IDC_UPPER_HR_SPIN, ui::Notify::Changed, [this] {
        const int upperValue = value(IDC_UPPER_HR_SPIN);
        // The same push downwards. The spinner's minimum of 1 keeps the lower limit from going
        // below 0.
        if (upperValue <= number(IDC_LOWER_HR).value_or(0)) {
            setNumber(IDC_LOWER_HR, upperValue - 1);
        }
    });
    on(IDC_IMAGE, ui::Notify::SelectionChanged, [this] { UpdateColour(); });
    on(IDC_HUE, ui::Notify::Changed, [this] { UpdateColour(); });
    onClick(IDC_SKIN, [this] { ChooseSkin(); });
}

std::vector<DialogRider::Image> DialogRider::FindImages(const std::string& folder)
{
    std::vector<Image> images;
    for (const std::string& file : platform::sys::listFiles(folder, "*.sac")) {
        // A match at position 0 means the name begins with the word; a file with it further on
        // stays in the list.
        if (findNoCase(file, "Tall") == 0) {
            continue;
        }
        std::FILE* f = std::fopen(platform::sys::joinPath(folder, file).c_str(), "rb");
        if (!f) {
            continue;
        }
        unsigned char head[5];
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        // All five bytes must be there before the colour is read from them, so a shorter file is
        // left out.
        if (got < sizeof head) {
            continue;
        }
        Image image;
        // The extension goes first and the rest is cut to 31 characters. This shortened name is
        // what the list shows and what the rider stores.
        image.name = file.substr(0, file.rfind('.')).substr(0, kImageNameSize);
        if (head[0] == 255) {
            // The lowest byte comes first: the bytes 10 20 30 FF in hexadecimal give 0xFF302010.
            image.colour = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 | uint32_t(head[4]) << 24;
        }
        images.push_back(std::move(image));
    }
    // This entry is added whatever the folder holds, so the list has at least one item, and onInit
    // can fall back to the last one.
    images.push_back({kDefaultImage, std::nullopt});
    return images;
}

void DialogRider::onInit()
{
    m_Images = FindImages(platform::sys::resolvePath("data"));
    std::vector<std::string> names;
    for (const Image& image : m_Images) {
        names.push_back(image.name);
    }
    setItems(IDC_IMAGE, names);
    // Only "<default>": no image file, no list.
    setVisible(IDC_IMAGE, m_Images.size() > 1);
    setVisible(IDC_IMAGE_LABEL, m_Images.size() > 1);
    setEnabled(IDC_NAME, !m_EditExisting);
    setChecked(g_metricUnits ? IDC_METRIC : IDC_STANDARD, true);
    SetUnits();
    setText(IDC_NAME, m_Data.GetName());
    setNumber(IDC_AGE, m_Data.GetAge());
    setChecked(m_Data.IsFemale() ? IDC_FEMALE : IDC_MALE, true);
    setNumber(IDC_LOWER_HR, m_Data.m_LowerHr);
    setNumber(IDC_UPPER_HR, m_Data.m_UpperHr);
    setNumber(IDC_FTP, static_cast<int>(std::lround(m_Data.m_Ftp)));
    // Only the hue of the stored colour is carried over, which is all the slider can show.
    m_Colour = fullColour(m_Data.GetColor());
    setValue(IDC_HUE, static_cast<int>(std::lround(m_Colour.Hue() * kHueScale)));
    int image = findItem(IDC_IMAGE, m_Data.GetImage());
    // An image whose file is gone is not found in the list, and the rider then gets the last
    // entry, "<default>".
    setSelection(IDC_IMAGE, image >= 0 ? image : static_cast<int>(m_Images.size()) - 1);
    // This needs the image list, its selection and the slider position, so it comes after all
    // three.
    UpdateColour();
}

// Shows the stored weight and height in the current units and gives the spinners matching limits.
// The numbers come from m_Data, not from the boxes, so a typed value counts here once its focus
// handler has stored it.
void DialogRider::SetUnits()
{
    const bool metric = g_metricUnits;
    setText(IDC_WEIGHT_UNITS, metric ? "Kgs" : "LBS");
    setText(IDC_HEIGHT_WHOLE_UNITS, metric ? "m" : "'");
    setText(IDC_HEIGHT_FRACTION_UNITS, metric ? "cm" : "\"");
    setRange(IDC_WEIGHT_SPIN, metric ? 22 : 50, metric ? 181 : 400);
    setRange(IDC_HEIGHT_WHOLE_SPIN, metric ? 1 : 4, metric ? 2 : 7);
    setRange(IDC_HEIGHT_FRACTION_SPIN, 0, metric ? 99 : 11);
    setNumber(IDC_WEIGHT, m_Data.GetWeightInUnits());
    setNumber(IDC_HEIGHT_WHOLE, m_Data.GetHeightWhole());
    setNumber(IDC_HEIGHT_FRACTION, m_Data.GetHeightFraction());
}

void DialogRider::HeightLeft(bool whole)
{
    // Keeps the handler from running inside itself while it rewrites the two boxes.
    if (m_InHeight) {
        return;
    }
    m_InHeight = true;
    if (whole) {
        // An empty box keeps the stored part of the height.
        m_Data.SetHeightWhole(number(IDC_HEIGHT_WHOLE).value_or(m_Data.GetHeightWhole()));
    } else {
        m_Data.SetHeightFraction(number(IDC_HEIGHT_FRACTION).value_or(m_Data.GetHeightFraction()));
    }
    // Both boxes are refreshed from the record, so they show the height as it was stored,
    // whichever part was edited.
    setNumber(IDC_HEIGHT_WHOLE, m_Data.GetHeightWhole());
    setNumber(IDC_HEIGHT_FRACTION, m_Data.GetHeightFraction());
    m_InHeight = false;
}

void DialogRider::WeightLeft()
{
    // The box holds display units, and so does the fallback for an empty box. Writing the result
    // back shows the weight the record took.
    m_Data.SetWeight(static_cast<float>(number(IDC_WEIGHT).value_or(m_Data.GetWeightInUnits())));
    setNumber(IDC_WEIGHT, m_Data.GetWeightInUnits());
}

void DialogRider::LowerLeft()
{
    // An empty box counts as 0. The cap of 219 leaves room for the upper limit: typing 250 gives
    // 219, and an upper limit of 180 then moves to 220.
    const int lower = std::clamp(number(IDC_LOWER_HR).value_or(0), 0, 219);
    setNumber(IDC_LOWER_HR, lower);
    if (lower >= number(IDC_UPPER_HR).value_or(220)) {
        setNumber(IDC_UPPER_HR, lower + 1);
    }
}

void DialogRider::UpperLeft()
{
    // An empty box counts as 220. Typing 0 gives 1, and any lower limit of 1 or more then drops to
    // 0.
    const int upper = std::clamp(number(IDC_UPPER_HR).value_or(220), 1, 220);
    setNumber(IDC_UPPER_HR, upper);
    if (number(IDC_LOWER_HR).value_or(0) >= upper) {
        setNumber(IDC_LOWER_HR, upper - 1);
    }
}

// Settles the rider colour after a change of image or hue. An image with its own colour wins and
// hides the slider; otherwise the slider sets the hue. Without a selection the index is negative
// and the slider decides.
void DialogRider::UpdateColour()
{
    const int chosen = selection(IDC_IMAGE);
    const bool own = chosen >= 0 && chosen < static_cast<int>(m_Images.size()) &&
                     m_Images[static_cast<size_t>(chosen)].colour.has_value();
    if (own) {
        m_Colour = HsvColor(*m_Images[static_cast<size_t>(chosen)].colour);
    } else {
        m_Colour.SetHue(static_cast<float>(value(IDC_HUE)) / kHueScale);
    }
    setVisible(IDC_HUE, !own);
    setVisible(IDC_HUE_PICTURE, !own);
    if (Control* preview = control(IDC_PREVIEW)) {
        // The swatch is drawn opaque whatever alpha the colour carries; m_Colour itself keeps its
        // alpha.
        preview->colour = 0xFF000000u | (m_Colour.ToArgb() & 0x00FFFFFFu);
    }
}

// Collects the whole form into m_Data. The focus handlers store weight and height only when a box
// is left, so those are read again here. An empty number box keeps the value the record already
// has.
void DialogRider::ReadControls()
{
    m_Data.SetName(text(IDC_NAME).c_str());
    m_Data.SetAge(number(IDC_AGE).value_or(m_Data.GetAge()));
    m_Data.SetWeight(static_cast<float>(number(IDC_WEIGHT).value_or(m_Data.GetWeightInUnits())));
    m_Data.SetHeightWhole(number(IDC_HEIGHT_WHOLE).value_or(m_Data.GetHeightWhole()));
    m_Data.SetHeightFraction(number(IDC_HEIGHT_FRACTION).value_or(m_Data.GetHeightFraction()));
    m_Data.SetFemale(!checked(IDC_MALE));
    // The pair as shown: the lower limit set against the widest upper one, then the upper, so a
    // raised lower limit is not cut by the upper limit it replaces.
    const int lower = std::clamp(number(IDC_LOWER_HR).value_or(m_Data.m_LowerHr), 0, 219);
    const int upper = std::clamp(number(IDC_UPPER_HR).value_or(m_Data.m_UpperHr), 1, 220);
    // With 60 to 140 stored and 150 to 180 shown, the upper limit goes to 220, the lower to 150
    // and the upper then to 180.
    m_Data.SetUpperHr(220);
    m_Data.SetLowerHr(lower);
    m_Data.SetUpperHr(upper);
    m_Data.SetColor(m_Colour.ToArgb());
    m_Data.SetFtp(static_cast<float>(number(IDC_FTP).value_or(static_cast<int>(std::lround(m_Data.m_Ftp)))));
    const int image = selection(IDC_IMAGE);
    m_Data.SetImage(image >= 0 ? m_Images[static_cast<size_t>(image)].name.c_str() : kDefaultImage);
}

// Ends the dialog only when the name passes and the profile has been saved; the early returns
// leave it open for another try. By then m_Data holds the typed values, and a later cancel
// restores the saved copy.
void DialogRider::Accept()
{
    ReadControls();
    // The name is checked on a copy, so m_Data keeps it as typed.
    RiderData cleaned = m_Data;
    cleaned.CleanName();
    // Blanks alone name nobody either.
    if (std::string(cleaned.GetName()).find_first_not_of(' ') == std::string::npos) {
        ui::messageBox("Must have a valid name.", "Error", ui::Buttons::Ok, ui::Icon::Error);
        return;
    }
    RiderData stored;
    // Loading into a spare record tests whether the name is taken without touching m_Data. An
    // existing rider skips the test, since it would find itself.
    if (!m_EditExisting && stored.Load(cleaned.GetName()) &&
        ui::messageBox("Name already exists. Do you want to replace it with this one?", "Question",
                       ui::Buttons::YesNo, ui::Icon::Question) != ui::Answer::Yes) {
        return;
    }
    m_Data.Save();
    end(ui::kEndOk);
}

void DialogRider::ChooseSkin()
{
    std::vector<ColorEntry> tones;
    for (size_t i = 0; i < m_SkinTones.size(); ++i) {
        // The tones keep their order and the second number grows by 0.1 for each: 0.1 for the
        // first, 0.6 for a sixth.
        tones.push_back({0.1f, 0.1f + 0.1f * static_cast<float>(i), 0.3f, 0.08f, m_SkinTones[i]});
    }
    colorSelector chooser(tones, m_Data.m_SkinColorIndex, "Select Skin Color", 240, 400);
    // The choice is kept as an index into the tones and goes into the working copy, so cancelling
    // the rider dialog undoes it too.
    m_Data.SetSkinColorIndex(chooser.selected());
}
