/*
 * Builds the image combo from windowless strips drawn by the host, plus two objects made in
 * UserControl_Initialize: an image list of icons and a list view inside the control's own window.
 * Opening the list grows the control from 255 to 2300 twips, so the list view below the strip
 * comes into view. Closing it shrinks the control back and hands the focus to the form.
 * Lista_ItemClick applies an item only after a Click or an arrow key has marked it as chosen, and
 * it closes the list unless the choice came from the keyboard.
 */
#include "imagecombo.h"

#include "conversion.h"

namespace instalio::ui {

namespace {

constexpr int kClosedHeight = 255;
constexpr int kOpenHeight = 2300;
constexpr OleColor kListColor = 0xCFCFCF;
constexpr OleColor kBackColor = 0xC0C0C0;
constexpr OleColor kBorderColor = 0x808080;
constexpr COLORREF kMaskColor = RGB(255, 0, 255);
constexpr char kBlanks[] = "       "; // the icon lies over them
constexpr std::int16_t kKeyUp = 38;
constexpr std::int16_t kKeyDown = 40;

Description Constituents() {
    // clang-format off
    return {
        {"Boton", "", 2400, 0, 255, 255, {.Picture = "COMBO_ARROW", .MousePointer = "HAND"}},
        {"Borde1", "", 0, 0, 2415, 255, {.BorderColor = kBorderColor}},
        {"Borde2", "", 45, 240, 2370, 2060, {.BorderColor = kBorderColor, .Visible = false}},
        {"lblTexto", "", 75, 15, 2325, 225, {.Caption = "", .BackColor = kListColor, .Opaque = true, .MousePointer = "HAND"}},
        {"Image1", "", 0, 0, 75, 255, {.Picture = "COMBO_LEFT", .MousePointer = "HAND"}},
        {"Icono", "", 115, 0, 240, 240, {.Stretch = false, .MousePointer = "HAND"}},
    };
    // clang-format on
}

// Builds a RECT from left, top, width and height, passing each edge through Px, with right = left
// + width and bottom = top + height. Example: (60, 255, 2340, 2030) gives edges Px(60), Px(255),
// Px(2400) and Px(2285).
RECT PixelRect(int left, int top, int width, int height) {
    return RECT{Px(left), Px(top), Px(left + width), Px(top + height)};
}

} // namespace

ImageCombo::ImageCombo(HostContainer& owner, std::string name)
    : UserControl(owner, std::move(name)) {
    ApplyDescription(Constituents());
    SetControlBackColor(kBackColor);
    SetCanGetFocus(false); // a press takes no focus: its click opens the list, which takes it
    // Each strip of the closed combo toggles the list, so a click anywhere on it opens a closed
    // list and closes an open one.
    for (Element* strip : std::initializer_list<Element*>{&Boton, &Icono, &Image1, &lblTexto}) {
        strip->ElementClick = [this] { ShowList(!m_ListOpen); };
    }
}

void ImageCombo::UserControl_Initialize() {
    // ListaImagenes and Lista exist only from here on. Until then Lista is null, which
    // UserControl_GotFocus and UserControl_Resize check for.
    ListaImagenes = std::make_unique<ocx::ImageList>(kMaskColor);
    Lista =
        std::make_unique<ocx::ListView>(Hwnd(), PixelRect(60, kClosedHeight, 2340, listHeight_));
    Lista->SetImageList(ListaImagenes.get());
    Lista->SetColours(ToColorRef(kListColor), GetSysColor(COLOR_WINDOWTEXT));
    Lista->SetCursor(LoadCursorResource("HAND"));
    // A mouse click only marks the choice; Lista_ItemClick applies it.
    Lista->Click = [this] { m_ItemChosen = true; };
    Lista->KeyDown = [this](std::int16_t& KeyCode, std::int16_t&) { Lista_KeyDown(KeyCode); };
    Lista->ItemClick = [this](const ocx::ListItem& Item) { Lista_ItemClick(Item); };
    WatchFocus(Lista->Hwnd());
}

void ImageCombo::UserControl_GotFocus() {
    if (Lista == nullptr) {
        return;
    }
    if (m_ListOpen) {
        Lista->SetFocus();
    } else {
        ShowList(true);
    }
}

void ImageCombo::SetText(const std::string& text) {
    lblTexto.SetCaption(text);
    PropertyChanged("Text");
}

void ImageCombo::SetEnabled(bool enabled) {
    lblTexto.SetElementEnabled(enabled);
    PropertyChanged("Enabled");
}

void ImageCombo::SetSelectedIndex(const std::string& index) {
    m_SelectedIndex = TextToInteger(index);
    // A negative index means no selection: "-1" clears the text and leaves Icono as it was. Index
    // 0 reads list item 1, because the list counts from 1.
    if (m_SelectedIndex >= 0) {
        ocx::ListItem item = Lista->Item(m_SelectedIndex + 1);
        // kBlanks pads the caption so that its text starts to the right of Icono, which lies over
        // the blanks.
        SetText(kBlanks + item.Text);
        Icono.SetPicture(std::make_shared<Picture>(ListaImagenes->Icon(item.Icon).release()));
    } else {
        SetText("");
    }
    // Raised on every call, even when the index has not changed.
    if (IndexChanged) {
        IndexChanged();
    }
    PropertyChanged("SelectedIndex");
}

void ImageCombo::SetImageList(const ocx::ImageList& images) {
    // Pictures are copied in turn from 1 to Count(), so icon numbers keep the order of images.
    ListaImagenes->Clear();
    for (std::int32_t i = 1; i <= images.Count(); ++i) {
        ScopedBitmap picture = images.Picture(i);
        ListaImagenes->Add(picture.get());
    }
}

void ImageCombo::AddItem(const std::string& Text, std::int16_t Index, std::int16_t Icon) {
    Lista->Add(Index, Text, Icon);
}

void ImageCombo::DeleteItem(std::int16_t Index) {
    Lista->Remove(Index);
}

void ImageCombo::ShowList(bool Open) {
    // m_ListOpen is set before the height changes, because UserControl_Resize uses it to choose
    // between laying out the open list and forcing the closed height.
    m_ListOpen = Open;
    if (Open) {
        Borde2.SetVisible(true);
        SetHeight(kOpenHeight);
        // The focus goes into the list so that the arrow keys reach Lista_KeyDown.
        Lista->SetFocus();
    } else {
        Borde2.SetVisible(false);
        SetHeight(kClosedHeight);
        // The closed list lies outside the control, unseen: it keeps no keys.
        if (HasFocus()) {
            PassFocusToForm();
        }
    }
}

void ImageCombo::Lista_KeyDown(std::int16_t KeyCode) {
    if (KeyCode == kKeyDown || KeyCode == kKeyUp) {
        // Marks the move as chosen, so the ItemClick that follows applies it. It also marks it as
        // keyboard navigation, so the list stays open.
        m_KeyNavigation = true;
        m_ItemChosen = true;
    }
}

void ImageCombo::Lista_ItemClick(const ocx::ListItem& Item) {
    if (m_ItemChosen) {
        // Item.Index counts from 1 and the selection counts from 0: item 3 is stored as "2".
        SetSelectedIndex(std::to_string(Item.Index - 1));
        // The image's own picture this time, not an icon made from it.
        Icono.SetPicture(
            std::make_shared<Picture>(ListaImagenes->Picture(Item.Icon).release(), kMaskColor));
        lblTexto.SetCaption(kBlanks + Item.Text);
        if (!m_KeyNavigation) {
            ShowList(false);
        }
    }
    // Both flags are cleared on every ItemClick, so each later ItemClick needs a fresh Click or
    // arrow key before it acts.
    m_KeyNavigation = false;
    m_ItemChosen = false;
}

void ImageCombo::UserControl_Resize() {
    // Example: at width 2655, Boton sits at 2655 - 255 = 2400, Borde1 is 2415 wide and lblTexto is
    // 2325 wide, ending at 2400. These are the design sizes.
    Boton.Move(Width() - 255, 0, Boton.Width(), Boton.Height());
    Borde1.Move(0, 0, Width() - 240, Borde1.Height());
    lblTexto.Move(75, 15, Width() - 330, lblTexto.Height());
    if (m_ListOpen) {
        if (Lista != nullptr) {
            Lista->Move(PixelRect(60, kClosedHeight, Width() - 315, listHeight_));
        }
        Borde2.Move(45, 240, Width() - 285, Height() - 240);
    } else {
        // While closed, the height is forced back to 255 twips whatever the host asked for.
        SetHeight(kClosedHeight);
    }
}

void ImageCombo::UserControl_ReadProperties(const PropertyBag& bag) {
    lblTexto.SetCaption(bag.ReadString("Text", ""));
    lblTexto.SetElementEnabled(bag.ReadBool("Enabled", true));
    // Only the number is restored here; Text and Icono are not rebuilt from it.
    m_SelectedIndex = static_cast<std::int16_t>(bag.ReadLong("SelectedIndex", -1));
}

void ImageCombo::UserControl_WriteProperties(PropertyBag& bag) const {
    bag.WriteString("Text", lblTexto.Caption(), "");
    bag.WriteBool("Enabled", lblTexto.ElementEnabled(), true);
    bag.WriteLong("SelectedIndex", m_SelectedIndex, -1);
}

} // namespace instalio::ui
