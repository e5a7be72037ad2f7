#pragma once

#include <span>

// The program's two dialogs, written down as their templates: every control with its
// kind, id, text, place, size and style, in template order, which is also the Tab order.
// Places and sizes are dialog units; the dialog builder turns them into pixels from the
// dialog font. Keeping the layout as data lets tests hold the built widgets against it.

enum class EControlKind
{
    GroupBox,
    Label,
    Edit,
    PushButton,
    DefaultPushButton,
    Picture, // shows an image scaled into its box, aspect kept
};

namespace ControlStyle
{
enum : unsigned
{
    None = 0,
    RightAligned = 1u << 0, // label text against the right edge
    VCentred = 1u << 1,     // label text centred vertically in its box
    Group = 1u << 2,        // first control of a group (arrow-key groups)
    Bordered = 1u << 3,     // edit with a frame
    AutoHScroll = 1u << 4,  // edit scrolls sideways as the text grows
    TabStop = 1u << 5,      // the Tab key stops here
    NamesNext = 1u << 6,    // label that names the control after it, for a screen reader too
};
}

// Ids shared by both dialogs.
namespace DialogId
{
enum : int
{
    Static = -1, // a control no code refers to
    Ok = 1,
    Cancel = 2,
    Main = 102,
    CompanyInfo = 103,
};
}

// Controls of the main dialog (template 102).
namespace MainDlgId
{
enum : int
{
    PrintReport = 1000,
    Version = 1001,
    CustomerName = 1005,
    BrowseDiagFile = 1006,
    OpenVehicleInfo = 1011,
    ClearVehicleInfo = 1012,
    SaveVehicleInfo = 1013,
    CompanyInfo = 1014,
    RegistrationNumber = 1017,
    ChassisNumber = 1018,
    VehicleModel = 1019,
    DiagFile = 1020,
    VehicleMaker = 1021,
    VehicleName = 1022,
    PreviewReport = 1024,
    History = 1025,
};
}

// Controls of the company information dialog (template 103).
namespace CompanyDlgId
{
enum : int
{
    CompanyName = 1002,
    Address = 1003,
    Tel = 1004,
    Fax = 1007,
    ZipCode = 1008,
    EMail = 1009,
    Person = 1010,
    Tester = 1023,
    ChooseLogo = 1025,
    RemoveLogo = 1026,
    LogoPreview = 1027,
};
}

struct SDialogControl
{
    EControlKind eKind;
    int nId;
    const char16_t* pszText;
    int x;
    int y;
    int cx;
    int cy;
    unsigned nStyle;
    // String-table entries a screen reader announces: a name for a control whose own text
    // does not say what it does, and a short description where one helps; 0 for none.
    int nNameId = 0;
    int nDescriptionId = 0;
};

struct SDialogTemplate
{
    int nId;
    const char16_t* pszCaption;
    const char16_t* pszFontFace;
    int nFontPoints;
    int x; // relative to the owner's client area
    int y;
    int cx;
    int cy;
    std::span<const SDialogControl> arrControls;
};

// The main dialog, template 102.
const SDialogTemplate& MainDialogTemplate();
// The company information dialog, template 103.
const SDialogTemplate& CompanyInfoDialogTemplate();
