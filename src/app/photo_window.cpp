/*
 * A window that reads a part's marking from a photo and lists what each reading may be. PhotoView
 * shows the photo turned by quarter turns plus a fine tilt, and lets the user drag a frame whose
 * coordinates are in the turned canvas. PhotoWindow recognizes the framed text, places each
 * reading at the top of a tree with the base lines it matches beneath it, and hands an activated
 * reading to the matches window's code box, or an activated line to the main window.
 * AttachPhotoReading wires the matches window's button and a paste and drop filter, and both open
 * the single PhotoWindow that PhotoWindowOf finds or makes.
 */
#include "photo_window.h"

#include "guard.h"
#include "matches_window.h"
#include "ui_language.h"

#include "lookup/matching.h"
#include "ocr/candidates.h"
#include "ocr/marking_reader.h"
#include "ocr/photo_file.h"
#include "ocr/photo_prepare.h"
#include "ocr/recognize.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace kx {

namespace {

// The photo is drawn from a copy of at most this many pixels a side: the view never shows
// more, and turning a full photo on every paint would be slow.
constexpr int kPreviewSide = 1600;

// The Results tree's columns. A reading item fills the first two, and a match item keeps its index
// into found_ on ReadingColumn.
enum Column {
    ReadingColumn,
    SurenessColumn,
    BaseColumn,
    CodeColumn,
    TypeColumn,
    MakerColumn,
    PackageColumn,
    KindColumn,
    WhyColumn,
    ColumnCount
};
// Lines of each kind listed under a reading: its best, as the matches window shows them.
constexpr size_t kShownPerKind = 10;
// The data role under which ListMatches stores a match item's index into found_; Activate reads it
// back.
enum Role { MatchIndex = Qt::UserRole + 1 };

// Rounds to the nearest whole percent: 0.874 gives 87.9, shown as 87; 0.875 gives 88.
QString Percent(double confidence) {
    return QStringLiteral("%1 % (%2)")
        .arg(static_cast<int>(confidence * 100 + 0.5))
        .arg(SurenessText(confidence));
}

// A local picture file among dropped or copied data, known by a picture format's suffix.
QString PictureFile(const QMimeData* data) {
    // An empty string stands for "no picture file", and callers test for that.
    if (!data || !data->hasUrls()) return {};
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // The first local URL whose lowercased suffix is a readable image format wins, so "a.JPG"
    // counts and later URLs are ignored.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() &&
            formats.contains(QFileInfo(url.toLocalFile()).suffix().toLower().toLatin1()))
            return url.toLocalFile();
    return {};
}

// Image data or a picture file path, either one is enough to open the photo window.
bool HoldsPicture(const QMimeData* data) {
    return data && (data->hasImage() || !PictureFile(data).isEmpty());
}

// The open dialog of both the matches window's button and the photo window's.
QString AskPhotoFile(QWidget* parent) {
    // Returns an empty string when the user cancels, and both callers test for that.
    return QFileDialog::getOpenFileName(
        parent, QCoreApplication::translate("kx::PhotoWindow", "Фотография детали"), QString(),
        QCoreApplication::translate("kx::PhotoWindow",
                                    "Изображения (*.jpg *.jpeg *.png *.bmp *.gif);;Все файлы (*)"));
}

// Ctrl+V with a picture on the clipboard, and pictures dropped on the matches window.
class PhotoInput : public QObject {
public:
    // Parented to the matches window, so the filter goes away with it.
    explicit PhotoInput(MatchesWindow* matches) : QObject(matches), matches_(matches) {}

    // Installed on the matches window and its children; returning true consumes the event, false
    // lets the widget handle it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Text on the clipboard is pasted as text, as the boxes always did.
                if (!key->matches(QKeySequence::Paste)) return false;
                const QMimeData* data = QApplication::clipboard()->mimeData();
                // A clipboard holding text and no URLs is left to the normal paste, even when it
                // also holds an image.
                if (!HoldsPicture(data) || (data->hasText() && !data->hasUrls())) return false;
                // The key is consumed even if opening fails, so the box never pastes the same data
                // as text as well.
                Guarded([&] { Open(data); });
                return true;
            }
            case QEvent::DragEnter: {
                auto* drag = static_cast<QDragEnterEvent*>(event);
                if (!HoldsPicture(drag->mimeData())) return false;
                // A drag must be accepted here, or Qt never delivers the Drop.
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (!HoldsPicture(drop->mimeData())) return false;
                Guarded([&] { Open(drop->mimeData()); });
                drop->acceptProposedAction();
                return true;
            }
            default: return QObject::eventFilter(watched, event);
        }
    }

private:
    // A file is opened by its path. Otherwise the raw image data is used, so pasted screenshots
    // work as well.
    void Open(const QMimeData* data) {
        PhotoWindow* w = PhotoWindowOf(matches_);
        const QString file = PictureFile(data);
        if (!file.isEmpty()) w->OpenFile(file);
        else w->OpenImage(qvariant_cast<QImage>(data->imageData()));
        w->show();
        w->raise();
        w->activateWindow();
    }
    MatchesWindow* matches_;
};

}  // namespace

PhotoView::PhotoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PhotoView"));
    setMinimumSize(320, 200);
    // The cross cursor is for drawing the frame.
    setCursor(Qt::CrossCursor);
}

// photo_ keeps the full image and preview_ a copy no larger than kPreviewSide that is only drawn:
// a 4000×3000 photo gives a 1600×1200 preview.
void PhotoView::SetPhoto(const QImage& photo) {
    photo_ = photo;
    preview_ = photo.width() > kPreviewSide || photo.height() > kPreviewSide
                   ? photo.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation)
                   : photo;
    // Applying the current angle again frames the whole turned canvas of the new photo.
    SetDegrees(degrees_);
}

// Any turn resets the frame to the whole canvas, since a frame from the old turn would cover other
// pixels.
void PhotoView::SetDegrees(double degrees) {
    degrees_ = degrees;
    frame_ = QRect(QPoint(0, 0), TurnedSize(photo_.size(), degrees_));
    update();
}

void PhotoView::SetFrame(QRect frame) {
    // Clipped to the turned canvas: on a 1000×800 canvas, a drag from (-20,100) to (500,400) keeps
    // x 0..500.
    frame_ =
        frame.normalized().intersected(QRect(QPoint(0, 0), TurnedSize(photo_.size(), degrees_)));
    update();
}

// Fits the turned canvas into the widget at one scale and centres it. A 2000×1000 canvas in a
// 500×400 widget gets s = min(0.25, 0.4) = 0.25, is drawn 500×250, and is offset 75 down.
QTransform PhotoView::ToWidget() const {
    const QSize canvas = TurnedSize(photo_.size(), degrees_);
    // With no photo, the identity transform is used.
    if (canvas.isEmpty()) return {};
    const double s = std::min(double(width()) / canvas.width(), double(height()) / canvas.height());
    QTransform t;
    t.translate((width() - canvas.width() * s) / 2, (height() - canvas.height() * s) / 2);
    t.scale(s, s);
    return t;
}

// Mouse points go back into canvas pixels, so the frame does not depend on the widget's size.
QPointF PhotoView::ToCanvas(QPointF widgetPoint) const {
    return ToWidget().inverted().map(widgetPoint);
}

void PhotoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    if (photo_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The turn is applied first, then the fit. The preview is drawn into the full photo's
    // rectangle, so it stretches to the coordinates that the turn and the frame use.
    p.setTransform(TurnTransform(photo_.size(), degrees_) * ToWidget());
    p.drawImage(QRectF(0, 0, photo_.width(), photo_.height()), preview_);
    // The frame is already in canvas coordinates, so only the fit applies to it.
    p.setTransform(ToWidget());
    QPen pen(QColor(255, 210, 0));
    // A cosmetic pen stays 2 pixels wide at any scale.
    pen.setCosmetic(true);
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(frame_));
}

void PhotoView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || photo_.isNull()) return;
    dragging_ = true;
    dragFrom_ = ToCanvas(event->position());
    // A zero-size frame at the press point until the mouse moves.
    SetFrame(QRect(dragFrom_.toPoint(), QSize(0, 0)));
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) SetFrame(QRectF(dragFrom_, ToCanvas(event->position())).normalized().toRect());
}

// Only the left button's release ends the drag and sets the final frame.
void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    SetFrame(QRectF(dragFrom_, ToCanvas(event->position())).normalized().toRect());
}

void PhotoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fit depends on the widget's size, so the photo is painted again.
    update();
}

// A top-level window that is still a child of the matches window, so PhotoWindowOf can find it
// among that window's direct children.
PhotoWindow::PhotoWindow(MatchesWindow* matches) : QWidget(matches, Qt::Window), matches_(matches) {
    setObjectName(QStringLiteral("Photo"));
    setWindowTitle(tr("Код с фотографии"));
    setFont(matches->font());
    resize(760, 640);

    View = new PhotoView(this);
    TurnLeft = new QPushButton(QStringLiteral("⟲ 90°"), this);
    TurnLeft->setObjectName(QStringLiteral("PhotoTurnLeft"));
    TurnRight = new QPushButton(QStringLiteral("⟳ 90°"), this);
    TurnRight->setObjectName(QStringLiteral("PhotoTurnRight"));
    FineAngle = new QSlider(Qt::Horizontal, this);
    FineAngle->setObjectName(QStringLiteral("PhotoAngle"));
    FineAngle->setRange(-90, 90);  // ±45° in half degrees
    AngleText = new QLabel(this);
    // Wide enough for the widest angle text, so the row does not shift as the slider moves.
    AngleText->setMinimumWidth(
        AngleText->fontMetrics().horizontalAdvance(QStringLiteral("−45,5°")));
    Read = new QPushButton(tr("Распознать"), this);
    Read->setObjectName(QStringLiteral("PhotoRead"));
    // Enter runs the recognition.
    Read->setDefault(true);
    auto* open = new QPushButton(tr("Открыть…"), this);
    Results = new QTreeWidget(this);
    Results->setObjectName(QStringLiteral("PhotoResults"));
    Results->setColumnCount(ColumnCount);
    Results->setHeaderLabels({tr("Чтение"), tr("Уверенность"), tr("База"), tr("Код"), tr("Тип"),
                              tr("Производитель"), tr("Корпус"), tr("Совпадение"), tr("Почему")});
    // Readings are top-level items, with their matches nested beneath.
    Results->setRootIsDecorated(true);
    Results->setSelectionMode(QAbstractItemView::SingleSelection);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("PhotoStatus"));
    Status->setWordWrap(true);
    Status->setText(
        tr("Обведите надпись рамкой, поверните снимок так, чтобы строка шла слева направо, и "
           "нажмите «Распознать»."));

    auto* tools = new QHBoxLayout;
    tools->addWidget(open);
    tools->addWidget(TurnLeft);
    tools->addWidget(TurnRight);
    tools->addWidget(new QLabel(tr("Наклон:"), this));
    tools->addWidget(FineAngle, 1);
    tools->addWidget(AngleText);
    tools->addWidget(Read);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(View, 3);
    layout->addWidget(Status);
    layout->addWidget(Results, 2);

    // The total angle is the quarter turns plus half the slider value: one quarter with the slider
    // at -7 gives 90 - 3.5 = 86.5°. It is called once here to show the label and set the view.
    auto angle = [this] {
        ShowAngle();
        View->SetDegrees(quarters_ * 90 + FineAngle->value() / 2.0);
    };
    angle();
    connect(FineAngle, &QSlider::valueChanged, this, GuardedHandler(angle));
    connect(TurnLeft, &QPushButton::clicked, this, GuardedHandler([this] { Turn(-1); }));
    connect(TurnRight, &QPushButton::clicked, this, GuardedHandler([this] { Turn(1); }));
    connect(Read, &QPushButton::clicked, this, GuardedHandler([this] { Recognize(); }));
    connect(open, &QPushButton::clicked, this, GuardedHandler([this] {
                if (const QString file = AskPhotoFile(this); !file.isEmpty()) OpenFile(file);
            }));
    // Activation means Enter or a double-click.
    connect(Results, &QTreeWidget::itemActivated, this,
            GuardedHandler([this](QTreeWidgetItem* item) { Activate(item); }));
}

PhotoWindow::~PhotoWindow() = default;

// The red colour stays until OpenImage or Recognize clears the style sheet on success.
void PhotoWindow::ShowError(const QString& message) {
    Status->setText(message);
    Status->setStyleSheet(QStringLiteral("color: #b00000"));
}

void PhotoWindow::ShowAngle() {
    // In the window's language: a decimal comma in Russian, a point in English.
    AngleText->setText(
        QLocale(WindowLanguage() == Language::Russian ? QLocale::Russian : QLocale::English)
            .toString(FineAngle->value() / 2.0, 'f', 1) +
        QStringLiteral("°"));
}

void PhotoWindow::Turn(int quarters) {
    // Wraps into 0..3 for negative turns too: from 0, Turn(-1) gives ((-1 % 4) + 4) % 4 = 3.
    quarters_ = ((quarters_ + quarters) % 4 + 4) % 4;
    View->SetDegrees(quarters_ * 90 + FineAngle->value() / 2.0);
}

// A load failure is shown in the status line and gives false, and the current photo stays.
bool PhotoWindow::OpenFile(const QString& path) {
    try {
        return OpenImage(LoadPhoto(path));
    } catch (...) {
        ShowError(ScreenText(ErrorText(std::current_exception())));
    }
    return false;
}

bool PhotoWindow::OpenImage(const QImage& image) {
    try {
        // Runs before any state changes, so an image that fails here leaves the previous photo and
        // list in place.
        const QImage photo = FitPhoto(image);
        candidates_.clear();
        Results->clear();
        quarters_ = 0;
        {
            // Keeps the slider's handler from running; the angle is shown and set just below
            // instead.
            const QSignalBlocker block(FineAngle);
            FineAngle->setValue(0);
        }
        ShowAngle();
        View->SetDegrees(0);
        // Set after the zero turn, so the frame covers the whole new photo.
        View->SetPhoto(photo);
        Status->setStyleSheet(QString());
        Status->setText(tr("Снимок %1 × %2. Обведите надпись рамкой и нажмите «Распознать».")
                            .arg(photo.width())
                            .arg(photo.height()));
        return true;
    } catch (...) {
        ShowError(ScreenText(ErrorText(std::current_exception())));
    }
    return false;
}

void PhotoWindow::Recognize() {
    // Cleared before reading, so a failure leaves an empty list and no stale matches.
    candidates_.clear();
    Results->clear();
    try {
        Recognition r;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Puts the cursor back even when recognition throws.
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            // The reader is made at the first recognition and kept for later ones.
            if (!reader_) reader_ = std::make_unique<MarkingReader>();
            // The full photo, turned and framed the way the user set it.
            r = RecognizeFrame(*reader_, View->Photo(), View->Degrees(), View->Frame());
        }
        candidates_ = r.candidates;
        if (candidates_.empty()) {
            // With no reading, the recognizer's note is shown as the error.
            ShowError(r.note);
            return;
        }
        // The first candidate is the one reported as the likeliest.
        const Candidate& best = candidates_.front();
        Status->setStyleSheet(QString());
        Status->setText(tr("Скорее всего «%1» — %2 (%3 %). Машинное чтение может ошибаться: "
                           "сверьте код с деталью и выберите строку сами.")
                            .arg(QString::fromLatin1(best.code), SurenessText(best.confidence))
                            .arg(static_cast<int>(best.confidence * 100 + 0.5)));
        ListMatches();
    } catch (...) {
        ShowError(ScreenText(ErrorText(std::current_exception())));
    }
}

// Rebuilds the whole tree on each call: reading items in candidate order, then each match under
// its reading's item.
void PhotoWindow::ListMatches() {
    // The bases as the matches window holds them; those still loading are listed when ready.
    matches_->Refresh();
    // Kept so that a match's base index still resolves in Activate after this call.
    bases_ = matches_->SearchedBases();
    std::vector<const IndexedBase*> ready;
    for (const auto& b : bases_) ready.push_back(b.base.get());
    Results->clear();
    std::vector<QTreeWidgetItem*> readings;
    for (const Candidate& c : candidates_) {
        auto* item = new QTreeWidgetItem(Results);
        item->setText(ReadingColumn, QString::fromLatin1(c.code));
        item->setText(SurenessColumn, Percent(c.confidence));
        QFont bold = item->font(ReadingColumn);
        bold.setBold(true);
        item->setFont(ReadingColumn, bold);
        readings.push_back(item);
    }
    // The tolerant search of typed codes, every kind, a few lines of each.
    MatchQuery query;
    query.shownPerKind = kShownPerKind;
    found_ = MatchReadings(ready, candidates_, query);
    // Marks readings that had matches skipped as repeats, so an empty reading says "similar ones
    // above" and not "not in the bases".
    std::vector<bool> listedAbove(candidates_.size(), false);
    for (size_t i = 0; i < found_.size(); ++i) {
        const ReadingMatch& m = found_[i];
        // A reading lists every part it spells exactly; the parts it only may stand for are
        // listed once, under the likeliest reading.
        if (m.repeat && m.match.kind != MatchKind::Exact) {
            listedAbove[m.reading] = true;
            continue;
        }
        const auto& b = bases_[m.match.base];
        const BaseTable& t = b.base->Table();
        // Base columns 0, 1, 2 and 4 fill code, type, maker and package; column 3 is not shown
        // here.
        auto field = [&](size_t col) { return BaseText(t.Encoding(), t.Field(m.match.line, col)); };
        auto* item = new QTreeWidgetItem(readings[m.reading]);
        item->setText(BaseColumn, ToUnicode(b.name));
        item->setText(CodeColumn, field(0));
        item->setText(TypeColumn, field(1));
        item->setText(MakerColumn, field(2));
        item->setText(PackageColumn, field(4));
        item->setText(KindColumn, QString::fromUtf8(KindWord(m.match.kind, WindowLanguage())));
        item->setText(WhyColumn,
                      QString::fromStdString(ReasonText(m.match.reason, WindowLanguage())));
        // The index into found_ is stored because skipped repeats make tree positions differ from
        // found_'s order.
        item->setData(ReadingColumn, MatchIndex, static_cast<qulonglong>(i));
    }
    for (size_t i = 0; i < readings.size(); ++i)
        if (readings[i]->childCount() == 0)
            readings[i]->setText(BaseColumn,
                                 listedAbove[i] ? tr("похожие — выше") : tr("нет в базах"));
    Results->expandAll();
    for (int c = 0; c < ColumnCount; ++c) Results->resizeColumnToContents(c);
    // While a base is loading, the list is built again every 100 ms until loading ends. The
    // candidates_ check stops this once a new photo or a failed read has cleared them.
    if (matches_->Loading()) {
        Status->setText(Status->text() + tr(" Базы ещё загружаются…"));
        QTimer::singleShot(100, this, [this] {
            if (!candidates_.empty()) ListMatches();
        });
    }
}

// A reading goes to the matches window's code box; a match line goes to its row in the main
// window.
void PhotoWindow::Activate(QTreeWidgetItem* item) {
    if (!item) return;
    if (!item->parent()) {
        // A reading: the matches window searches it, as if typed.
        const QString code = item->text(ReadingColumn);
        matches_->CodeBox->setText(code);
        // setText does not emit textEdited, so it is emitted by hand for the matches window to
        // search as if the user had typed it.
        emit matches_->CodeBox->textEdited(code);
        matches_->raise();
        matches_->activateWindow();
        return;
    }
    const size_t i = item->data(ReadingColumn, MatchIndex).toULongLong();
    // Does nothing for an index out of range or when no OnGoTo is set.
    if (i >= found_.size() || !matches_->OnGoTo) return;
    const ReadingMatch& m = found_[i];
    const auto& b = bases_[m.match.base];
    Guarded([&] { matches_->OnGoTo(b.item, &b.base->Table(), static_cast<int>(m.match.line)); });
}

// One photo window per matches window, found by its object name among direct children, or made at
// first use.
PhotoWindow* PhotoWindowOf(MatchesWindow* matches) {
    if (auto* w =
            matches->findChild<PhotoWindow*>(QStringLiteral("Photo"), Qt::FindDirectChildrenOnly))
        return w;
    return new PhotoWindow(matches);
}

void AttachPhotoReading(MatchesWindow* matches, QPushButton* button) {
    QObject::connect(button, &QPushButton::clicked, matches, GuardedHandler([matches] {
                         const QString file = AskPhotoFile(matches);
                         if (file.isEmpty()) return;
                         PhotoWindow* w = PhotoWindowOf(matches);
                         w->OpenFile(file);
                         w->show();
                         w->raise();
                     }));
    auto* input = new PhotoInput(matches);
    // Without this, the matches window gets no drag events.
    matches->setAcceptDrops(true);
    matches->installEventFilter(input);
    // The filter is installed on each child that exists at this call, so Ctrl+V in the boxes and
    // drops on the list reach PhotoInput. Children made later are not covered.
    for (QWidget* child : matches->findChildren<QWidget*>()) child->installEventFilter(input);
}

}  // namespace kx
