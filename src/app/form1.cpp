/*
 * The main window: it builds its controls at a design size scaled to the measured font height,
 * then lays them out in three bands: search controls on top, the base table in the middle, and
 * package and pin-out pictures at the bottom, with a vertical scroll bar when the window is
 * shorter than the fixed bands. FormCreate reads settings, search sites and base names from one
 * config snapshot, and LoadClick then fills the table from the chosen base file, reusing the
 * library's indexed copy when it holds one. Each search records its column and text, so F3,
 * Shift+F3 and the matches window can continue it. SelectRow carries errors raised by the table's
 * click handler back to whoever set the row, through rowSetFailure_.
 */
#include "form1.h"

#include "grid_cells.h"
#include "guard.h"
#include "line_pictures.h"
#include "matches_window.h"

#include "base/base_file.h"
#include "config/selectors.h"
#include "config/settings.h"
#include "lookup/base_library.h"
#include "lookup/lookup.h"
#include "pictures/picture.h"
#include "pictures/row_pictures.h"
#include "platform/canvas.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "widgets/dialogs.h"
#include "widgets/drop_down_list.h"
#include "widgets/edit_box.h"
#include "widgets/glyph_button.h"
#include "widgets/image_view.h"
#include "widgets/panel.h"
#include "widgets/string_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

namespace kx {

// Opened by Label10Click.
const char* const TForm1::kFirstAuthorUrl = "https://kodarix.github.io/";
// Opened by Label5Click.
const char* const TForm1::kSecondAuthorUrl = "https://github.com/kodarix";

namespace {

// The design bounds assume a window font whose "0" is 13 pixels high.
constexpr int kDesignTextHeight = 13;

// Heights and widths of the aligned bands at design size.
constexpr int kTopBandHeight = 121;
// Split by LayoutPictureBand into picture frames above and the caption strip below.
constexpr int kPictureBandHeight = 258;
// Width of the left frame (Panel3); it is cut to the band's inner width on narrow windows.
constexpr int kPackageFrameWidth = 328;
// Height of Panel6, the caption strip at the band's foot; it never takes more than the band's
// inner height.
constexpr int kCaptionStripHeight = 17;

// Client size of the design desktop (700 x 699 outer); kept where the window system
// reports no frame.
constexpr int kDesignClientWidth = 692;
// At design scale the fixed bands need 121 + 258 = 379 rows, which leaves 665 - 379 = 286 for the
// table band.
constexpr int kDesignClientHeight = 665;
// With a frame that adds 8 pixels across and 34 down, FixOuterSize gives the client 700 - 8 = 692
// by 699 - 34 = 665, the design client.
constexpr int kOuterWidth = 700;
constexpr int kOuterHeight = 699;

// The described messages, as 1251 bytes for the message box; translated when the window
// speaks English.
std::string Message1251(const char* source) {
    // The context given here must match the one in each QT_TRANSLATE_NOOP, or the translators find
    // no entry and the source text is shown.
    return FromUnicode(QCoreApplication::translate("kx::TForm1", source));
}

std::string NoDatasheetText() {
    return Message1251(QT_TRANSLATE_NOOP("kx::TForm1", "нет нужного datasheet"));
}
std::string NoTemplateText() {
    return Message1251(QT_TRANSLATE_NOOP("kx::TForm1", "нет значения поисковой строки"));
}
std::string NoPlaceholderText() {
    return Message1251(
        QT_TRANSLATE_NOOP("kx::TForm1", "нет значения для замены в поисковой строке"));
}
// The file name goes in as its own bytes, whatever the translation around it.
std::string MissingBaseText(const std::string& file) {
    // The substitution is done after conversion to 1251, so the file name's bytes are inserted as
    // they are rather than converted again.
    std::string text =
        Message1251(QT_TRANSLATE_NOOP("kx::TForm1", "Где файл \"%1\" ?, забыл положить!!!"));
    // Only the first "%1" is replaced; a translation without it shows no file name.
    if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, file);
    return text;
}

// Windows' MulDiv: rounded, halves away from zero.
int MulDiv(int value, int num, int den) {
    // The product is taken in 64 bits so that large pixel values times a font height cannot
    // overflow int.
    const long long p = static_cast<long long>(value) * num;
    // Integer division truncates toward zero, so adding or subtracting den before halving rounds
    // halves outward: 121*16 = 1936, (3872 + 13) / 26 = 149, i.e. 148.92 rounded; -5/2 gives (-10
    // - 2) / 4 = -3.
    const long long r = (p >= 0 ? p * 2 + den : p * 2 - den) / (2LL * den);
    return static_cast<int>(r);
}

void SetBlackText(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(p);
}

}  // namespace

// Order matters: the font is measured before any control is created, controls exist before they
// are placed and bound, and FormCreate runs last, guarded, so a failure there still leaves a
// complete window.
TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kodarix 3.1"));
    // Sizeable, with the system menu and Close only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose, false);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(syscolor::MenuBar));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(WindowFont());
    // Every Scaled value depends on this height, so it must be measured after setFont and before
    // CreateControls.
    textHeight_ = QFontMetrics(font()).height();

    CreateControls();
    PlaceControls();
    BindEvents();
    SetTabOrder();

    move(277, 175);
    // The window is not shown yet, so FixOuterSize returns at once here and LayoutBands is called
    // directly to place the bands.
    resize(kDesignClientWidth, kDesignClientHeight);
    LayoutBands();
    poiskcode->setFocus(Qt::OtherFocusReason);

    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

// Design pixels scaled by the ratio of measured to design text height: with a 16-pixel font,
// Scaled(258) = 4128 / 13 = 317.5, rounded to 318.
int TForm1::Scaled(int designPixels) const {
    return MulDiv(designPixels, textHeight_, kDesignTextHeight);
}

// The height of the two fixed bands only; the table band takes whatever the window has beyond it,
// and nothing once the scroll bar appears.
int TForm1::ContentHeight() const { return Scaled(kTopBandHeight) + Scaled(kPictureBandHeight); }

QLabel* TForm1::NewLabel(QWidget* parent, const QString& text, const QFont& font, bool black) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setContentsMargins(0, 0, 0, 0);
    label->setFocusPolicy(Qt::NoFocus);
    if (black) SetBlackText(label);
    return label;
}

void TForm1::CreateControls() {
    // Fonts of their own: the headings and credit labels are bold black, the web search
    // heading is the large face. They follow the measured font height like the bounds do.
    auto scaleFont = [this](QFont f) {
        // At the design height fonts are used unchanged.
        if (textHeight_ == kDesignTextHeight) return f;
        // Pixel-sized fonts scale through Scaled, point-sized ones by the same ratio in floating
        // point; both are kept at least 1.
        if (f.pixelSize() > 0) f.setPixelSize(std::max(1, Scaled(f.pixelSize())));
        else f.setPointSizeF(std::max(1.0, f.pointSizeF() * textHeight_ / kDesignTextHeight));
        return f;
    };
    const QFont bold = scaleFont(BoldFont());
    const QFont large = scaleFont(LargeFont());

    // Creation order is the stacking order: the credit block lies under OpenPDF.
    Panel1 = new TPanel(false, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel5 = new TPanel(true, this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel2 = new TPanel(true, this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel3 = new TPanel(true, Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel4 = new TPanel(true, Panel2);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel6 = new TPanel(true, Panel2);
    Panel6->setObjectName(QStringLiteral("Panel6"));

    Panel7 = new TPanel(false, Panel1);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Label2 = NewLabel(Panel7, tr("Авторы:"), bold, true);
    Label10 = NewLabel(Panel7, QStringLiteral("Kodarix Team"), bold, true);
    Label5 = NewLabel(Panel7, tr("Сообщество"), bold, true);
    Label6 = NewLabel(Panel7, QStringLiteral("Linux, 2026"), bold, true);
    Label10->setCursor(Qt::PointingHandCursor);
    Label5->setCursor(Qt::PointingHandCursor);

    Label1 = NewLabel(Panel1, QStringLiteral("SMD-CODE"), bold, true);
    SMD = new TEdit(Panel1);
    poiskcode = new QPushButton(tr("Поиск по коду"), Panel1);
    Label8 = NewLabel(Panel1, tr("Тип прибора"), bold, true);
    SMDTYPE = new TEdit(Panel1);
    poisktype = new QPushButton(tr("Поиск по типу"), Panel1);
    Label11 = NewLabel(Panel1, tr("Выбор базы"), bold, true);
    SpisokBases = new TDropDownList(Panel1);
    Label9 = NewLabel(Panel1, tr("Поиск Datasheeta на разных сайтах"), large, true);
    FindSpisok = new TDropDownList(Panel1);
    BFind = new TGlyphButton(tr("Поиск"), GlyphFind(), Panel1);
    OpenPDF = new TGlyphButton(tr("Просмотр Datasheet"), GlyphPdf(), Panel1);
    OpenPDF->raise();

    Table = new TStringGrid(Panel5);
    Image1 = new TImageView(Panel3);
    Image2 = new TImageView(Panel4);
    Label3 = NewLabel(Panel6, tr("Корпус"), font(), false);
    Label4 = NewLabel(Panel6, tr("Цоколевка"), font(), false);

    // A child of the form, not of a band, so it stays put while LayoutBands shifts the bands under
    // it.
    VertScrollBar = new QScrollBar(Qt::Vertical, this);
    VertScrollBar->setObjectName(QStringLiteral("VertScrollBar"));
    VertScrollBar->setFocusPolicy(Qt::NoFocus);
    VertScrollBar->hide();

    struct Named {
        QObject* o;
        const char* name;
    };
    for (const Named& n : {Named{Label1, "Label1"},
                           Named{Label2, "Label2"},
                           Named{Label3, "Label3"},
                           Named{Label4, "Label4"},
                           Named{Label5, "Label5"},
                           Named{Label6, "Label6"},
                           Named{Label8, "Label8"},
                           Named{Label9, "Label9"},
                           Named{Label10, "Label10"},
                           Named{Label11, "Label11"},
                           Named{SMD, "SMD"},
                           Named{SMDTYPE, "SMDTYPE"},
                           Named{poiskcode, "poiskcode"},
                           Named{poisktype, "poisktype"},
                           Named{SpisokBases, "SpisokBases"},
                           Named{FindSpisok, "FindSpisok"},
                           Named{BFind, "BFind"},
                           Named{OpenPDF, "OpenPDF"},
                           Named{Table, "Table"},
                           Named{Image1, "Image1"},
                           Named{Image2, "Image2"}})
        n.o->setObjectName(QString::fromLatin1(n.name));

    // Panels and pictures take no focus, so Tab and clicks never land on them.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel1, Panel2, Panel3, Panel4, Panel5,
                                                      Panel6, Panel7, Image1, Image2})
        w->setFocusPolicy(Qt::NoFocus);
    MakeDefaultOnFocus(poiskcode);
    MakeDefaultOnFocus(poisktype);
    MakeDefaultOnFocus(BFind);
    MakeDefaultOnFocus(OpenPDF);
}

void TForm1::PlaceControls() {
    auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
    };
    // A label keeps its left and top and takes the size of its text.
    auto placeLabel = [this](QLabel* l, int left, int top) {
        const QFontMetrics fm(l->font());
        // Only the position is scaled; the size comes from the text's own font metrics.
        l->setGeometry(Scaled(left), Scaled(top), fm.horizontalAdvance(l->text()), fm.height());
    };

    placeLabel(Label1, 16, 0);
    place(SMD, 16, 16, 121, 21);
    place(poiskcode, 144, 16, 89, 25);
    placeLabel(Label8, 283, 0);
    place(SMDTYPE, 248, 16, 121, 21);
    place(poisktype, 376, 16, 89, 25);
    placeLabel(Label11, 478, 4);
    place(SpisokBases, 480, 19, 161, 19);
    placeLabel(Label9, 44, 47);
    place(FindSpisok, 8, 75, 185, 19);
    place(BFind, 200, 72, 113, 29);
    place(OpenPDF, 320, 72, 161, 29);
    // Reaches 8 pixels below the top band; the band cuts that strip off.
    place(Panel7, 464, 40, 169, 89);
    placeLabel(Label2, 80, 10);
    placeLabel(Label10, 64, 26);
    placeLabel(Label5, 50, 44);
    placeLabel(Label6, 65, 62);
    placeLabel(Label3, 16, 4);
    placeLabel(Label4, 336, 4);

    // The table's design: one header row and one part row, five columns.
    Table->SetColCount(5);
    Table->SetRowCount(2);
    Table->SetFixedRows(1);
    const int widths[] = {82, 75, 151, 168, 450};
    for (int c = 0; c < 5; ++c) Table->SetColWidth(c, Scaled(widths[c]));
}

void TForm1::BindEvents() {
    // Each handler runs through Guarded, so an exception ends that handler alone.
    connect(poiskcode, &QPushButton::clicked, this,
            [this] { Guarded([this] { poiskcodeClick(); }); });
    connect(poisktype, &QPushButton::clicked, this,
            [this] { Guarded([this] { poisktypeClick(); }); });
    connect(BFind, &QPushButton::clicked, this, [this] { Guarded([this] { BFindClick(); }); });
    connect(OpenPDF, &QPushButton::clicked, this, [this] { Guarded([this] { OpenPDFClick(); }); });
    SMD->OnKeyPress = [this](char& key) { Guarded([this, &key] { SMDKeyPress(key); }); };
    SMDTYPE->OnKeyPress = [this](char& key) { Guarded([this, &key] { SMDTYPEKeyPress(key); }); };
    SpisokBases->OnChange = GuardedHandler([this] { SpisokBasesChange(); });
    // rowSetFailure_ is set only while SelectRow is running, so an error raised by a row change
    // made in code is stored for SelectRow to rethrow; a user's click is guarded as usual.
    Table->OnClick = [this] {
        // Raised while code sets the row: the error belongs to that code, which stops there.
        if (rowSetFailure_) {
            try {
                TableClick();
            } catch (...) {
                *rowSetFailure_ = std::current_exception();
            }
            return;
        }
        Guarded([this] { TableClick(); });
    };
    // eventFilter turns a left-button release on these labels into their click handlers.
    Label10->installEventFilter(this);
    Label5->installEventFilter(this);
    // A change of scroll position moves the bands; LayoutBands blocks this signal while it resets
    // the range, so it does not call itself.
    connect(VertScrollBar, &QScrollBar::valueChanged, this, [this] { LayoutBands(); });
    BindFindKeys();
}

void TForm1::BindFindKeys() {
    // Window-wide shortcuts: F3, Shift+F3 and Ctrl+F work whichever control has focus.
    auto bind = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, GuardedHandler(std::move(action)));
    };
    bind(QKeySequence(Qt::Key_F3), [this] { FindNext(true); });
    bind(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindNext(false); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ShowMatches(); });
    // Ctrl+C in the table: the current row as tab-separated text (the edit boxes keep
    // their own Ctrl+C).
    auto* copy = new QShortcut(QKeySequence::Copy, Table);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, GuardedHandler([this] { CopyRow(); }));
    Table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(tr("Все совпадения по всем базам…"), QKeySequence(Qt::CTRL | Qt::Key_F),
                       GuardedHandler([this] { ShowMatches(); }));
        QAction* next = menu.addAction(tr("Найти далее"), QKeySequence(Qt::Key_F3),
                                       GuardedHandler([this] { FindNext(true); }));
        QAction* prev = menu.addAction(tr("Найти назад"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                                       GuardedHandler([this] { FindNext(false); }));
        // Both stay disabled while lastSearchColumn_ is negative, since FindNext would do nothing
        // then.
        next->setEnabled(lastSearchColumn_ >= 0);
        prev->setEnabled(lastSearchColumn_ >= 0);
        menu.exec(Table->mapToGlobal(at));
    });
}

// One order used both to set the tab chain and to wrap Tab and Shift+Tab in focusNextPrevChild.
std::vector<QWidget*> TForm1::TabCycle() const {
    return {poiskcode, SMD, SMDTYPE, poisktype, FindSpisok, SpisokBases, BFind, OpenPDF, Table};
}

void TForm1::SetTabOrder() {
    const std::vector<QWidget*> cycle = TabCycle();
    for (size_t i = 0; i + 1 < cycle.size(); ++i) QWidget::setTabOrder(cycle[i], cycle[i + 1]);
}

// Tab moves around the cycle and wraps at its ends, skipping hidden, disabled and non-tab
// controls; it returns false when no control qualifies.
bool TForm1::focusNextPrevChild(bool next) {
    const std::vector<QWidget*> cycle = TabCycle();
    const int n = static_cast<int>(cycle.size());
    QWidget* current = focusWidget();
    int at = -1;
    for (int i = 0; i < n && current; ++i)
        if (cycle[i] == current || cycle[i]->isAncestorOf(current)) at = i;
    for (int step = 1; step <= n; ++step) {
        // With 9 members and focus on Table (at = 8), going forward gives (8 + 1 + 9) % 9 = 0,
        // poiskcode; with no member focused, forward starts at index 0 and backward at index 8.
        const int i = ((at < 0 ? (next ? -1 : 0) : at) + (next ? step : -step) % n + n) % n;
        QWidget* w = cycle[i];
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TForm1::LayoutBands() {
    const int need = ContentHeight();
    const int w = width();
    const int h = height();
    // Scrolling is needed only when the window is shorter than the two fixed bands.
    const bool scroll = h < need;
    int barWidth = 0;
    if (scroll) {
        barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, VertScrollBar);
        const QSignalBlocker block(VertScrollBar);
        // The range ends at need - h, so at its maximum the picture band's lower edge meets the
        // window's bottom.
        VertScrollBar->setRange(0, need - h);
        VertScrollBar->setPageStep(h);
        VertScrollBar->setSingleStep(Scaled(24));
        VertScrollBar->setGeometry(w - barWidth, 0, barWidth, h);
        VertScrollBar->show();
        VertScrollBar->raise();
    } else {
        const QSignalBlocker block(VertScrollBar);
        VertScrollBar->setRange(0, 0);
        VertScrollBar->hide();
    }
    // Laid out on the height the bands need, shifted up by the scroll position.
    const int clientWidth = std::max(0, w - barWidth);
    // When scrolling, the layout height is exactly need, so the table band is 0 high and only the
    // top and picture bands show, shifted up by the bar's value.
    const int layoutHeight = std::max(h, need);
    const int shift = scroll ? VertScrollBar->value() : 0;
    const int top = Scaled(kTopBandHeight);
    const int bottom = Scaled(kPictureBandHeight);
    Panel1->setGeometry(0, -shift, clientWidth, top);
    // The picture band hangs from the bottom of the layout height, and the table band fills what
    // lies between the two bands.
    Panel2->setGeometry(0, layoutHeight - bottom - shift, clientWidth, bottom);
    Panel5->setGeometry(0, top - shift, clientWidth, layoutHeight - top - bottom);
    const int in = Panel5->ClientInset();
    Table->setGeometry(in, in, std::max(0, Panel5->width() - 2 * in),
                       std::max(0, Panel5->height() - 2 * in));
    LayoutPictureBand();
}

void TForm1::LayoutPictureBand() {
    const int in = Panel2->ClientInset();
    const int innerWidth = std::max(0, Panel2->width() - 2 * in);
    const int innerHeight = std::max(0, Panel2->height() - 2 * in);
    // The caption strip is taken first and the frames get the rest, so neither height goes below
    // zero.
    const int strip = std::min(innerHeight, Scaled(kCaptionStripHeight));
    const int frames = innerHeight - strip;
    const int left = std::min(innerWidth, Scaled(kPackageFrameWidth));
    Panel6->setGeometry(in, in + frames, innerWidth, strip);
    Panel3->setGeometry(in, in, left, frames);
    Panel4->setGeometry(in + left, in, innerWidth - left, frames);
    // Each picture fills its frame inside the frame's border inset.
    for (auto [frame, box] : {std::pair<TPanel*, TImageView*>{Panel3, Image1}, {Panel4, Image2}}) {
        const int i = frame->ClientInset();
        box->setGeometry(i, i, std::max(0, frame->width() - 2 * i),
                         std::max(0, frame->height() - 2 * i));
    }
}

// FixOuterSize may resize again, which delivers another resizeEvent; the layout then follows the
// final size.
void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FixOuterSize();
    LayoutBands();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FixOuterSize();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FixOuterSize();
}

// The outer size is what is fixed: once the window system reports its frame, the client
// takes what remains inside it. Without a frame (no window manager) the design client stays.
void TForm1::FixOuterSize() {
    // The size is fixed once; until the window is visible and a frame is reported, each move, show
    // or resize tries again.
    if (outerSizeFixed_ || !isVisible()) return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const int dw = frame.width() - client.width();
    const int dh = frame.height() - client.height();
    // A frame that adds nothing in either direction means no frame is known yet, and the design
    // client size is kept.
    if (dw <= 0 && dh <= 0) return;
    outerSizeFixed_ = true;
    // Kept at least 1 pixel each way, in case the reported frame is larger than the design outer
    // size.
    resize(std::max(1, kOuterWidth - dw), std::max(1, kOuterHeight - dh));
}

void TForm1::wheelEvent(QWheelEvent* event) {
    if (!VertScrollBar->isVisible()) {
        QWidget::wheelEvent(event);
        return;
    }
    // One wheel notch is 120 units, and each notch moves three single steps: at design scale one
    // notch up lowers the value by 3 * 24 = 72.
    const int notches = event->angleDelta().y() / 120;
    VertScrollBar->setValue(VertScrollBar->value() - notches * 3 * VertScrollBar->singleStep());
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A click counts only when the left button is released still over the label, so dragging off
    // the label cancels it.
    if ((watched == Label10 || watched == Label5) && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        if (me->button() == Qt::LeftButton && label->rect().contains(me->position().toPoint())) {
            if (watched == Label10) Guarded([this] { Label10Click(); });
            else Guarded([this] { Label5Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// SetRow runs the table's click handler; an error it raises is stored in the local failure and
// rethrown here, after rowSetFailure_ has been cleared, because the pointer must not outlive this
// local.
void TForm1::SelectRow(int row) {
    std::exception_ptr failure;
    rowSetFailure_ = &failure;
    try {
        Table->SetRow(row);
    } catch (...) {
        // If SetRow itself throws, the pointer is cleared first, so later clicks are guarded as
        // usual.
        rowSetFailure_ = nullptr;
        throw;
    }
    rowSetFailure_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

// --- Handlers -------------------------------------------------------------------------

void TForm1::FormCreate() {
    // The settings are reset and the config file is made sure of before the snapshot; LoadClick
    // runs after the snapshot's scope has closed.
    ResetSettings();
    EnsureConfig();
    {
        const ConfigSnapshot once;  // one reading of config.ini for every setting and list
        ReadGeneralSettings();
        FillSearchSites();
        ReadDefaultGif();
        FillBases();
    }
    LoadClick();
}

void TForm1::FillSearchSites() {
    for (const std::string& name : ReadSearchNames()) FindSpisok->AddItem(name);
    // Kept in the same order as FindSpisok's items, because BFindClick reads this list by the list
    // box's index.
    searchLines_ = ReadSearchLines();
    FindSpisok->SetItemIndex(SearchPresetIndex(Settings().DefaultSearch, FindSpisok->ItemCount()));
}

void TForm1::FillBases() {
    // The combo items are made from these lines in the same order, so an item index picks its
    // line; AddBaseItem keeps the two in step.
    baseLines_ = ReadBaseLines();
    std::vector<std::string> items;
    items.reserve(baseLines_.size());
    for (const std::string& line : baseLines_) {
        items.push_back(LineValue(line));
        SpisokBases->AddItem(items.back());
    }
    SpisokBases->SetItemIndex(FindBaseIndex(items, Settings().DefaultBase));
}

void TForm1::LoadClick() {
    Table->ClearCells();
    // Dropped first, so that a missing or failing file leaves no index of the previous base
    // behind.
    indexed_.reset();
    const std::string path = BaseFilePath(Settings().DefaultBase);
    if (!FileExists(path)) {
        Dialogs().ShowMessage(MissingBaseText(Settings().SmdBase));
        return;
    }
    // A base the library holds, its file unchanged since, is not read and indexed again.
    std::shared_ptr<const IndexedBase> held = Library().Held(path);
    LoadedTable loaded;
    // The file is read only when the library holds no indexed copy of it.
    if (!held) loaded = LoadBaseFile(path);
    const std::shared_ptr<const BaseTable> cells = held ? held->TablePtr() : loaded.table;

    const size_t lines = cells->LineCount();
    if (lines > static_cast<size_t>(INT_MAX))
        throw EOutOfResources("Too many lines in the base file");
    // At least one row, and fewer fixed rows than rows: a single row gives up the header.
    const int rows = std::max(1, static_cast<int>(lines));
    // A single-line file gets zero fixed rows, since the grid needs fewer fixed rows than rows:
    // for lines = 1, rows = 1 and FixedRows becomes 0.
    if (rows <= Table->FixedRows()) Table->SetFixedRows(rows - 1);
    Table->SetRowCount(rows);

    // An empty file has already left the grid with one blank row when this error is raised.
    if (lines == 0) throw EStringListError(Format("List index out of bounds (%d)", 0LL));
    // The column count comes from the first line only.
    const size_t fields = cells->FieldCount(0);
    if (fields > static_cast<size_t>(INT_MAX))
        throw EOutOfResources("Too many columns in the base file");
    Table->SetColCount(std::max(1, static_cast<int>(fields)));
    Table->SetCells(cells);

    // Each column as wide as its widest text, header included.
    const int cols = Table->ColCount();
    const std::vector<int> widest = Table->WidestTexts(*cells, cols);
    // The padding on each column: the grid line width plus 6 pixels.
    const int extra = Table->GridLineWidth() + 6;
    for (int c = 0; c < cols; ++c) Table->SetColWidth(c, widest[static_cast<size_t>(c)] + extra);
    // Its index is built in the background, once the widths no longer need both cores.
    indexed_ = held ? std::move(held) : Library().Adopt(path, std::move(loaded));

    // Only when the file has at least two part rows; selecting row 2 first makes row 1 a change of
    // row, and each SelectRow runs the click handler that shows the row's pictures.
    if (Table->RowCount() > 2) {
        SelectRow(2);
        SelectRow(1);
    }
}

// Cells are stored in the base's own encoding and returned as 1251; with no table loaded the raw
// cell text is returned.
std::string TForm1::CellText(int col, int row) const {
    const BaseTable* cells = Table->Cells();
    return cells ? Cp1251Text(cells->Encoding(), Table->Cell(col, row))
                 : std::string(Table->Cell(col, row));
}

std::string TForm1::SearchText(const TEdit* edit) const {
    const BaseTable* cells = Table->Cells();
    // The reverse of CellText: the typed text is put into the base's encoding, so the search
    // compares like with like.
    return cells ? BaseBytes(cells->Encoding(), edit->text()) : edit->Text();
}

void TForm1::Search(TEdit* edit, int column) {
    // Recorded even when nothing matches, so Ctrl+F can hand the code over to the matches window.
    lastSearchColumn_ = column;
    lastSearchText_ = SearchText(edit);
    const int row = FindRow(GridCells(*Table, indexed_.get()), column, lastSearchText_);
    if (row >= 0) SelectRow(row);
    Table->setFocus(Qt::OtherFocusReason);
    edit->Clear();
    if (row < 0) ShowMiss(edit);
    else ClearMiss();
}

// The selection stays where it was, as it always has; only the box and a hint under the
// pointer say that nothing was found, until the next key.
void TForm1::ShowMiss(TEdit* edit) {
    // Clears any earlier cue first, so only one box is tinted and the filter is never installed
    // twice.
    ClearMiss();
    missed_ = edit;
    QPalette tinted = edit->palette();
    tinted.setColor(QPalette::Base, QColor(255, 214, 214));
    edit->setPalette(tinted);
    QToolTip::showText(QCursor::pos(), MissHint(), edit);
    // The next key anywhere in the program ends the cue.
    class KeyWatcher : public QObject {
    public:
        explicit KeyWatcher(TForm1* form) : form_(form) {}
        // Returns false, so the key still reaches its target after ending the cue.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress) form_->ClearMiss();
            return false;
        }

    private:
        TForm1* form_;
    };
    // Made once and kept; it is installed again for each miss and removed by ClearMiss.
    if (!keyWatcher_) keyWatcher_ = std::make_unique<KeyWatcher>(this);
    qApp->installEventFilter(keyWatcher_.get());
}

void TForm1::ClearMiss() {
    if (!missed_) return;
    qApp->removeEventFilter(keyWatcher_.get());
    // A default palette drops the tint.
    missed_->setPalette(QPalette());
    missed_ = nullptr;
    QToolTip::hideText();
}

QString TForm1::MissHint() { return tr("не найдено: Ctrl+F — похожие коды"); }

void TForm1::CopyRow() {
    const int row = Table->Row();
    // Header rows and a row outside the grid copy nothing.
    if (row < Table->FixedRows() || row >= Table->RowCount()) return;
    QStringList cells;
    for (int c = 0; c < Table->ColCount(); ++c) {
        QString cell = Table->ScreenCell(Table->Cell(c, row));
        // Tabs inside a cell become spaces, so each cell remains a single field of the copied
        // line.
        cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
        cells << cell;
    }
    QApplication::clipboard()->setText(cells.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

// Column 0 holds the code and column 1 the type.
void TForm1::poiskcodeClick() { Search(SMD, 0); }

void TForm1::poisktypeClick() { Search(SMDTYPE, 1); }

// Enter runs the button's search; the key still reaches the edit box afterwards.
void TForm1::SMDKeyPress(char& key) {
    if (key == '\r') poiskcodeClick();
}

void TForm1::SMDTYPEKeyPress(char& key) {
    if (key == '\r') poisktypeClick();
}

void TForm1::SpisokBasesChange() {
    // Set before saving, so the choice takes effect even when it cannot be written.
    Settings().DefaultBase = SpisokBases->Text();
    // A choice that cannot be saved still holds for this run, so that the selector, the
    // table and the pictures show the same base; the user hears of it once, not at every pick.
    std::exception_ptr unsaved;
    try {
        SaveDefaultBase(Settings().DefaultBase);
        unsavedReported_ = false;
    } catch (const EIniFileException&) {
        // Only the first of a run of save failures is reported; a successful save resets this, so
        // a later failure is reported again.
        if (!unsavedReported_) unsaved = std::current_exception();
        unsavedReported_ = true;
    }
    try {
        LoadClick();
    } catch (...) {
        // When the load fails too, the save error is reported first through Guarded, and then the
        // load error propagates.
        if (unsaved) Guarded([&unsaved] { std::rethrow_exception(unsaved); });
        throw;
    }
    if (unsaved) std::rethrow_exception(unsaved);
}

void TForm1::BFindClick() {
    const int site = FindSpisok->ItemIndex();
    // With no selection, or an index past the lines read, the template is empty.
    const std::string templ = site >= 0 && static_cast<size_t>(site) < searchLines_.size()
                                  ? LineValue(searchLines_[static_cast<size_t>(site)])
                                  : std::string();
    std::string url;
    // The search uses the type in column 1 of the current row.
    switch (BuildSearchUrl(templ, CellText(1, Table->Row()), url)) {
        case WebSearch::NoTemplate: Dialogs().ShowMessage(NoTemplateText()); return;
        case WebSearch::NoPlaceholder: Dialogs().ShowMessage(NoPlaceholderText()); return;
        case WebSearch::Open: Shell().Open(url); return;
    }
}

void TForm1::OpenPDFClick() {
    // The datasheet is looked up by the type in column 1 of the current row.
    const std::string path = DatasheetPath(CellText(1, Table->Row()));
    if (FileExists(path)) Shell().Open(path);
    else Dialogs().ShowMessage(NoDatasheetText());
}

void TForm1::TableClick() {
    const int row = Table->Row();
    // The pictures come from columns 4 and 3 of the current row, for the base now shown.
    ShowLinePictures(Image1->Picture(), Image2->Picture(), Settings().DefaultBase, CellText(4, row),
                     CellText(3, row), failedPictures_);
}

void TForm1::FindNext(bool forward) {
    if (lastSearchColumn_ < 0) return;
    // The search continues from the current row in the given direction, using the recorded column
    // and text.
    const int row = FindNextRow(GridCells(*Table, indexed_.get()), lastSearchColumn_,
                                lastSearchText_, Table->Row(), forward);
    if (row >= 0) SelectRow(row);
}

void TForm1::ShowMatches() {
    // Made on first use and kept, so its contents survive being closed and reopened.
    if (!matches_) {
        matches_ = std::make_unique<MatchesWindow>(this);
        matches_->OnGoTo = [this](int item, const BaseTable* lines, int row) {
            GoToMatch(item, lines, row);
        };
    }
    // The code (or type) last searched here, once: what the user typed there since stays.
    if (lastSearchColumn_ >= 0 && !lastSearchText_.empty() &&
        (lastSearchText_ != handedOver_ || lastSearchColumn_ != handedOverColumn_)) {
        handedOver_ = lastSearchText_;
        handedOverColumn_ = lastSearchColumn_;
        const BaseTable* cells = Table->Cells();
        // Converted from the base's encoding to Unicode for the matches window.
        matches_->TakeText(lastSearchColumn_, cells ? BaseText(cells->Encoding(), lastSearchText_)
                                                    : ToUnicode(lastSearchText_));
    }
    matches_->show();
    matches_->raise();
    matches_->activateWindow();
    matches_->FocusCode();
}

std::vector<std::string> TForm1::BaseNames() const {
    std::vector<std::string> names;
    for (const std::string& line : baseLines_) names.push_back(LineValue(line));
    return names;
}

void TForm1::AddBaseItem(const std::string& name) {
    // Appended both to the lines and to the combo, so their indexes stay matched.
    baseLines_.push_back(name + "=" + name);
    SpisokBases->AddItem(name);
}

void TForm1::BaseChanged(const std::string& name) {
    // Only a change to the base now shown reloads the table; the row is kept when it still exists
    // after reloading.
    if (!SameText(name, Settings().DefaultBase)) return;
    const int row = Table->Row();
    LoadClick();
    if (row >= 1 && row < Table->RowCount()) SelectRow(row);
}

void TForm1::GoToMatch(int item, const BaseTable* lines, int row) {
    // A match from another table, or from none, first switches the base by its item index, which
    // reloads the table; an out-of-range item does nothing.
    if (!lines || Table->Cells() != lines) {
        if (item < 0 || item >= SpisokBases->ItemCount()) return;
        SpisokBases->SetItemIndex(item);
        SpisokBasesChange();
    }
    // A row outside the table's rows is not selected.
    if (row >= 0 && row < Table->RowCount()) SelectRow(row);
    raise();  // in front of the matches window, not only active behind it
    activateWindow();
    Table->setFocus(Qt::OtherFocusReason);
}

void TForm1::Label10Click() { Shell().Open(kFirstAuthorUrl); }

void TForm1::Label5Click() { Shell().Open(kSecondAuthorUrl); }

}  // namespace kx
