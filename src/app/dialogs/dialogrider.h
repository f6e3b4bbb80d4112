#pragma once
// The rider dialog ("Rider Information"): creates a rider profile or edits a stored one (whose
// name then cannot change) for the Options dialog. It shows name, age, weight and height in the
// display units (which its "Metric" and "Standard" radios switch, for good), gender, the heart-rate
// limits (which push each other so the lower stays below the upper, inside 0..219 and 1..220),
// functional threshold power, the rider image (the .sac files of the Data folder not named
// "Tall...") and the rider's colour, a hue on a vertical slider unless the image brings its own.
// "Skin Color" chooses one of the six skin tones.
//
// OK takes the controls into the working copy and saves the profile; a name with no letter or
// digit once cleaned is refused ("Must have a valid name."), so OK never ends without a saved
// profile, and a new rider whose name is taken asks before replacing it.

#include "app/dialogs/dialogbase.h"
#include "foundation/hsvcolor.h"
#include "ride/riderdata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DialogRider : public DialogBaseData<RiderData> {
public:
    enum ControlId {
        IDC_NAME = 40067,
        IDC_AGE = 40068,
        IDC_AGE_SPIN = 1084,
        IDC_WEIGHT = 40069,
        IDC_WEIGHT_SPIN = 1083,
        IDC_WEIGHT_UNITS = 1018,
        IDC_HEIGHT_WHOLE = 1015,
        IDC_HEIGHT_WHOLE_SPIN = 1081,
        IDC_HEIGHT_WHOLE_UNITS = 1021,
        IDC_HEIGHT_FRACTION = 1019,
        IDC_HEIGHT_FRACTION_SPIN = 1082,
        IDC_HEIGHT_FRACTION_UNITS = 1022,
        IDC_METRIC = 40073,
        IDC_STANDARD = 1020,
        IDC_MALE = 40075,
        IDC_FEMALE = 40076,
        IDC_UPPER_HR = 40072,
        IDC_UPPER_HR_SPIN = 1080,
        IDC_LOWER_HR = 40071,
        IDC_LOWER_HR_SPIN = 1079,
        IDC_IMAGE = 1202,
        IDC_IMAGE_LABEL = 1203,
        IDC_HUE = 1095,
        IDC_HUE_PICTURE = 1096,
        IDC_PREVIEW = 1098,
        IDC_FTP = 310,
        IDC_SKIN = 1224,
    };
    static constexpr const char* kDefaultImage = "<default>";

    // A new rider, or (editExisting) the stored rider given. The skin tones are 0x00BBGGRR.
    DialogRider(const RiderData& rider, bool editExisting, const uint32_t* skinTones, int skinToneCount);

    // The image list as shown: names and their own colours (packed ARGB), "<default>" last.
    struct Image {
        std::string name;
        std::optional<uint32_t> colour;
    };
    const std::vector<Image>& Images() const { return m_Images; }
    // The rider colour being chosen.
    const HsvColor& Colour() const { return m_Colour; }

    // The images of the folder: every "*.sac" of at least five bytes not named "Tall...", each
    // with its colour when its first byte is 255; then "<default>".
    static std::vector<Image> FindImages(const std::string& folder);

protected:
    void onInit() override;

private:
    void SetUnits();
    void ReadControls();
    void UpdateColour();
    void Accept();
    void HeightLeft(bool whole);
    void WeightLeft();
    void LowerLeft();
    void UpperLeft();
    void ChooseSkin();

    bool m_EditExisting;
    std::vector<uint32_t> m_SkinTones;
    HsvColor m_Colour;
    std::vector<Image> m_Images;
    bool m_InHeight = false;
};
