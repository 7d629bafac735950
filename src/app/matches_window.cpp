#include "matches_window.h"

#include "form1.h"
#include "guard.h"
#include "line_pictures.h"
#include "matches_list.h"
#include "matches_tools.h"
#include "photo_window.h"
#include "ui_language.h"

#include "config/settings.h"
#include "pictures/picture.h"
#include "pictures/row_pictures.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "widgets/image_view.h"
#include "widgets/panel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace kx {

namespace {

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the status line calls each kind's count.
const char* const kKindCounts[] = {
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "точных"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "похожих"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "с метками производителя"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "по шаблону"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "по началу"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "близких"),
    QT_TRANSLATE_NOOP("kx::MatchesWindow", "расчётных значений")};

}  // namespace

int MatchesModel::BaseColumn(Column c) {
    switch (c) {
        case Code: return 0;
        case Type: return 1;
        case Maker: return 2;
        case Pinout: return 3;
        case Package: return 4;
        case Parameters: return 5;
        default: return -1;
    }
}

void MatchesModel::Reset(std::vector<SearchedBase> bases, std::shared_ptr<const MatchResult> result,
                         const QString& code) {
    beginResetModel();
    bases_ = std::move(bases);
    result_ = std::move(result);
    code_ = code;
    endResetModel();
}

int MatchesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !result_ ? 0 : static_cast<int>(result_->matches.size());
}

int MatchesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString MatchesModel::Text(int row, Column column) const {
    const Match& m = Row(row);
    if (column == Kind) return Utf8(KindWord(m.kind, WindowLanguage()));
    if (column == Why) return ReasonOf(m.reason);
    if (m.kind == MatchKind::Computed) {
        switch (column) {
            case Base: return QStringLiteral("—");
            case Code: return code_;
            case Type:
                return QString::fromUtf8(ComputedKindName(m.value.kind, WindowLanguage())) +
                       QLatin1Char(' ') +
                       QString::fromStdString(FormatValue(m.value, WindowLanguage()));
            case Parameters:
                return QString::fromStdString(ValueRuleName(m.value.rule, WindowLanguage()));
            default: return {};
        }
    }
    const SearchedBase& b = bases_[m.base];
    if (column == Base) return ToUnicode(b.name);
    const BaseTable& t = b.base->Table();
    return BaseText(t.Encoding(), t.Field(m.line, static_cast<size_t>(BaseColumn(column))));
}

size_t MatchesModel::ReasonHash::operator()(const Reason& reason) const {
    size_t h = reason.size();
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const ReasonPart& p : reason) {
        mix(p.type);
        mix(std::hash<std::string>{}(p.typed));
        mix(std::hash<std::string>{}(p.code));
        mix(static_cast<size_t>(p.place));
        mix(static_cast<size_t>(p.mark));
        mix(p.before);
    }
    return h;
}

const QString& MatchesModel::ReasonOf(const Reason& reason) const {
    // Kept while the language stays; a long session's store starts again now and then.
    constexpr size_t kReasonsKept = 20000;
    const Language language = WindowLanguage();
    if (language != reasonsLanguage_ || reasons_.size() >= kReasonsKept) {
        reasons_.clear();
        reasonsLanguage_ = language;
    }
    auto it = reasons_.find(reason);
    if (it == reasons_.end())
        it = reasons_.emplace(reason, QString::fromStdString(ReasonText(reason, language))).first;
    return it->second;
}

QString MatchesModel::RowsText(const std::vector<int>& rows) const {
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c) {
            QString cell = Text(r, static_cast<Column>(c));
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cells << cell;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QVariant MatchesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return Text(index.row(), static_cast<Column>(index.column()));
    if (role == Qt::ToolTipRole) return Text(index.row(), Why);
    if (role == Qt::FontRole && Italic(index.row())) {
        // Only the slant is set: the view's font gives the rest. Made once, as every cell of
        // every paint asks.
        if (!italic_.isValid()) {
            QFont f;
            f.setItalic(true);
            italic_ = f;
        }
        return italic_;
    }
    return {};
}

QVariant MatchesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kCaptions[] = {
        QT_TR_NOOP("База"),          QT_TR_NOOP("Код"),        QT_TR_NOOP("Тип"),
        QT_TR_NOOP("Производитель"), QT_TR_NOOP("Цоколевка"),  QT_TR_NOOP("Корпус"),
        QT_TR_NOOP("Параметры"),     QT_TR_NOOP("Совпадение"), QT_TR_NOOP("Почему")};
    return tr(kCaptions[section]);
}

MatchesWindow::MatchesWindow(TForm1* form)
    : QWidget(form, Qt::Window), form_(form), model_(new MatchesModel), poll_(new QTimer(this)) {
    model_->setParent(this);
    setObjectName(QStringLiteral("Matches"));
    setWindowTitle(tr("Совпадения по всем базам"));
    setFont(form->font());
    resize(1200, 640);

    CodeBox = new QLineEdit(this);
    CodeBox->setObjectName(QStringLiteral("MatchCode"));
    CodeBox->setPlaceholderText(QStringLiteral("1Ft, K?2, *72"));
    CodeBox->setToolTip(
        tr("Код, как он напечатан: буквы завода и даты вокруг кода можно не убирать;\n"
           "? — один нечитаемый знак, * — любые знаки"));
    TypeBox = new QLineEdit(this);
    TypeBox->setObjectName(QStringLiteral("MatchType"));
    PackageFilter = new QComboBox(this);
    PackageFilter->setObjectName(QStringLiteral("MatchPackage"));
    PackageFilter->setMinimumContentsLength(12);
    PackageFilter->setEditable(true);
    PackageFilter->setInsertPolicy(QComboBox::NoInsert);
    PackageFilter->setToolTip(
        tr("Корпус под любым из его имён: SOT-23 = SOT23 = TO-236AB (PackageAliases.txt)"));
    PinsFilter = new QComboBox(this);
    PinsFilter->setObjectName(QStringLiteral("MatchPins"));
    PinsFilter->addItem(tr("любое"));
    for (int pins : {2, 3, 4, 5, 6, 8}) PinsFilter->addItem(QString::number(pins), pins);
    TextFilter = new QLineEdit(this);
    TextFilter->setObjectName(QStringLiteral("MatchText"));
    TextFilter->setPlaceholderText(QStringLiteral("NPN, 5 V"));
    List = list_ = new MatchesList(model_, this);
    List->setObjectName(QStringLiteral("MatchList"));
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->verticalHeader()->hide();
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    // Columns keep the width of what they show (the reason too, however long); a scroll bar
    // comes when they need more than the window has.
    List->horizontalHeader()->setStretchLastSection(false);
    List->setWordWrap(false);
    Status = new QLabel(this);
    Status->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 0);  // busy: a base file is being read and indexed
    Progress->setMaximumWidth(160);
    Progress->hide();

    QFont bold = font();
    bold.setBold(true);
    auto caption = [this, bold](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(bold);
        return l;
    };
    auto* boxes = new QGridLayout;
    boxes->addWidget(caption(QStringLiteral("SMD-CODE")), 0, 0);
    boxes->addWidget(caption(tr("Тип прибора")), 0, 1);
    boxes->addWidget(caption(tr("Корпус")), 0, 2);
    boxes->addWidget(caption(tr("Выводов")), 0, 3);
    boxes->addWidget(caption(tr("В параметрах")), 0, 4);
    boxes->addWidget(CodeBox, 1, 0);
    boxes->addWidget(TypeBox, 1, 1);
    boxes->addWidget(PackageFilter, 1, 2);
    boxes->addWidget(PinsFilter, 1, 3);
    boxes->addWidget(TextFilter, 1, 4);
    PhotoButton = new QPushButton(tr("Фото…"), this);
    PhotoButton->setObjectName(QStringLiteral("MatchPhoto"));
    boxes->addWidget(PhotoButton, 1, 5);
    auto* status = new QHBoxLayout;
    status->addWidget(Progress);
    status->addWidget(Status, 1);

    // The two pictures in raised frames, as under the main window's table.
    auto* pictures = new QHBoxLayout;
    for (TImageView** box : {&PackageImage, &PinoutImage}) {
        auto* frame = new TPanel(true, this);
        frame->setFixedHeight(form->Scaled(239));
        auto* inner = new QVBoxLayout(frame);
        const int in = frame->ClientInset();
        inner->setContentsMargins(in, in, in, in);
        *box = new TImageView(frame);
        inner->addWidget(*box);
        pictures->addWidget(frame, box == &PackageImage ? 0 : 1);
        if (box == &PackageImage) frame->setFixedWidth(form->Scaled(328));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(status);
    layout->addWidget(List, 1);
    layout->addLayout(pictures);

    // Typing in one box searches by it; the other box is emptied so the query is plain.
    connect(CodeBox, &QLineEdit::textEdited, this, GuardedHandler([this] {
                column_ = 0;
                TypeBox->clear();
                Search();
            }));
    connect(TypeBox, &QLineEdit::textEdited, this, GuardedHandler([this] {
                column_ = 1;
                CodeBox->clear();
                Search();
            }));
    for (QLineEdit* box : {CodeBox, TypeBox}) {
        connect(box, &QLineEdit::returnPressed, this, GuardedHandler([this] {
                    const QModelIndex current = List->currentIndex();
                    GoTo(current.isValid() ? current.row() : 0);
                }));
        box->installEventFilter(this);  // Down moves into the list
    }
    connect(PackageFilter, &QComboBox::activated, this, GuardedHandler([this] {
                packageTyped_ = false;
                Search();
            }));
    connect(PackageFilter->lineEdit(), &QLineEdit::textEdited, this, GuardedHandler([this] {
                packageTyped_ = true;
                Search();
            }));
    connect(PinsFilter, &QComboBox::activated, this, GuardedHandler([this] { Search(); }));
    connect(TextFilter, &QLineEdit::textEdited, this, GuardedHandler([this] { Search(); }));
    connect(List, &QAbstractItemView::activated, this,
            GuardedHandler([this](const QModelIndex& index) { GoTo(index.row()); }));
    connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            GuardedHandler([this](const QModelIndex& current, const QModelIndex&) {
                if (current.isValid()) ShowPictures(current.row());
            }));
    // Coming back to the window, the user may have changed a base file meanwhile.
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            GuardedHandler([this](QWindow* focused) {
                if (focused && focused == windowHandle()) Refresh();
            }));
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto* copy = new QShortcut(QKeySequence::Copy, List);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, GuardedHandler([this] { CopySelection(); }));
    AttachPhotoReading(this, PhotoButton);
    tools_ = new MatchesTools(this, form);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, GuardedHandler([this] {
                if (!Loading()) {
                    poll_->stop();
                    Search();
                }
            }));
}

MatchesWindow::~MatchesWindow() = default;

void MatchesWindow::FocusCode() {
    CodeBox->setFocus(Qt::OtherFocusReason);
    CodeBox->selectAll();
}

void MatchesWindow::TakeText(int column, const QString& text) {
    column_ = column == 1 ? 1 : 0;
    (column_ == 0 ? CodeBox : TypeBox)->setText(text);
    (column_ == 0 ? TypeBox : CodeBox)->clear();
    Search();
}

void MatchesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Guarded([this] { Refresh(); });
}

bool MatchesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == CodeBox || watched == TypeBox) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && model_->rowCount() > 0) {
        List->setFocus(Qt::OtherFocusReason);
        if (!List->currentIndex().isValid()) List->selectRow(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MatchesWindow::Loading() const {
    for (const Held& h : held_)
        if (h.loaded->GetState() == LoadedBase::State::Loading) return true;
    return false;
}

// Every base of the selector, asked of the library: loaded once, again only when its file
// changed; loads run in the background and the list fills in as they end.
void MatchesWindow::RequestBases() {
    const std::vector<std::string> names = form_->BaseNames();
    std::vector<Held> held;
    for (size_t i = 0; i < names.size(); ++i)
        held.push_back({static_cast<int>(i), names[i], Library().Request(BaseFilePath(names[i]))});
    held_ = std::move(held);
    if (Loading() && !poll_->isActive()) poll_->start();
}

void MatchesWindow::Refresh() {
    RequestBases();
    Search();
}

MatchFilter MatchesWindow::Filter(bool withPackage) const {
    MatchFilter f;
    const QString package = PackageFilter->currentText().trimmed();
    if (withPackage && !package.isEmpty() && package != PackageFilter->itemText(0))
        f.package = package.toStdString();
    f.pins = PinsFilter->currentData().toInt();
    f.text = TextFilter->text().trimmed().toStdString();
    if (f.Active()) f.aliases = DataFolderPackageAliases();
    return f;
}

// Over the bases as last asked for: typing does not ask every base's file again.
void MatchesWindow::Search() {
    searched_.clear();
    std::vector<const IndexedBase*> ready;
    for (const Held& h : held_)
        if (auto base = h.loaded->Base()) {
            ready.push_back(base.get());
            searched_.push_back({h.item, h.name, std::move(base)});
        }
    MatchQuery query;
    const QString typed = column_ == 0 ? CodeBox->text() : TypeBox->text();
    query.text = typed.toStdString();
    query.column = column_;
    query.shownPerKind = kShownPerKind;
    // The package list offers the packages of the matches before that filter narrows them.
    query.filter = Filter(false);
    auto result = std::make_shared<MatchResult>(FindMatches(ready, query));
    FillPackages(result->matches);
    if (const MatchFilter narrowed = Filter(true); !narrowed.package.empty()) {
        query.filter = narrowed;
        *result = FindMatches(ready, query);
    }
    result_ = result;
    model_->Reset(searched_, std::move(result), typed);
    // Every column as wide as what it shows, so a value such as "100 кОм" is read whole.
    list_->FitColumns();
    if (model_->rowCount() > 0) List->selectRow(0);
    else ClearPictures();
    UpdateStatus();
}

void MatchesWindow::FillPackages(const std::vector<Match>& rows) {
    const std::shared_ptr<const PackageAliases> aliases = DataFolderPackageAliases();
    // Each package as written once per encoding: the rows of a list share a few.
    std::unordered_set<std::string_view> written[2];
    std::set<QString> packages;
    auto lineOf = [&](size_t i) {
        const Match& m = rows[i];
        return std::pair(m.kind == MatchKind::Computed ? nullptr : &searched_[m.base].base->Table(),
                         size_t{m.line});
    };
    ForEachLineAhead(rows.size(), lineOf, [&](size_t i) {
        const auto [t, line] = lineOf(i);
        if (!t) return;
        const std::string_view package = t->Field(line, 4);
        if (!written[t->Encoding() == BaseEncoding::Utf8 ? 1 : 0].insert(package).second) return;
        packages.insert(ToUnicode(aliases->Canonical(Cp1251Text(t->Encoding(), package))));
    });
    const QString chosen = PackageFilter->currentIndex() == 0 && !packageTyped_
                               ? QString()
                               : PackageFilter->currentText().trimmed();
    // The packages listed already and the choice where it would be put: refilling the box
    // (each item through its completer) would change nothing.
    bool listed = PackageFilter->count() == static_cast<int>(packages.size()) + 1;
    int item = 1;
    for (auto p = packages.begin(); listed && p != packages.end(); ++p)
        listed = PackageFilter->itemText(item++) == *p;
    if (listed) {
        const int at = chosen.isEmpty() ? 0 : PackageFilter->findText(chosen, Qt::MatchFixedString);
        const QString shown = PackageFilter->currentText();
        if (at >= 0 ? at == PackageFilter->currentIndex() && shown == PackageFilter->itemText(at)
                    : packageTyped_ && PackageFilter->currentIndex() == 0 && shown == chosen)
            return;
    }
    const QSignalBlocker block(PackageFilter);
    PackageFilter->clear();
    PackageFilter->addItem(tr("все корпуса"));
    for (const QString& p : packages) PackageFilter->addItem(p);
    // A package picked from the list stays while it is among the matches; a name the user
    // typed stays as typed.
    const int at = chosen.isEmpty() ? 0 : PackageFilter->findText(chosen, Qt::MatchFixedString);
    if (at >= 0) PackageFilter->setCurrentIndex(at);
    else if (packageTyped_) PackageFilter->setEditText(chosen);
    else PackageFilter->setCurrentIndex(0);
}

void MatchesWindow::UpdateStatus() {
    QStringList parts;
    QStringList capped;
    for (int k = 0; k < kMatchKindCount; ++k) {
        const size_t found = result_->found[static_cast<size_t>(k)];
        if (found == 0 && k > 1) continue;
        parts << QStringLiteral("%1: %2").arg(tr(kKindCounts[k])).arg(found);
        const size_t shown = result_->Shown(static_cast<MatchKind>(k));
        if (shown < found)
            capped << tr("%1 — первые %2 из %3")
                          .arg(Utf8(KindWord(static_cast<MatchKind>(k), WindowLanguage())))
                          .arg(shown)
                          .arg(found);
    }
    if (!capped.isEmpty()) parts << tr("показаны %1").arg(capped.join(QStringLiteral(", ")));
    bool loading = false;
    for (const Held& h : held_) {
        switch (h.loaded->GetState()) {
            case LoadedBase::State::Loading:
                loading = true;
                parts << tr("загружается %1…").arg(ToUnicode(h.name));
                break;
            case LoadedBase::State::Failed:
            case LoadedBase::State::Ready:
                if (const std::string error = h.loaded->Error(); !error.empty())
                    parts << QStringLiteral("%1: %2").arg(ToUnicode(h.name), ScreenText(error));
                break;
        }
    }
    Progress->setVisible(loading);
    Status->setText(parts.join(QStringLiteral("; ")));
    KeepTallestHeight(*Status);
}

void KeepTallestHeight(QLabel& label) {
    if (const int height = label.heightForWidth(label.width()); height > label.minimumHeight())
        label.setMinimumHeight(height);
}

void MatchesWindow::ShowPictures(int listRow) {
    const Match& m = model_->Row(listRow);
    if (m.kind == MatchKind::Computed) {
        ClearPictures();
        return;
    }
    const auto& b = model_->BaseOf(m);
    const BaseTable& t = b.base->Table();
    ShowLinePictures(PackageImage->Picture(), PinoutImage->Picture(), b.name,
                     Cp1251Text(t.Encoding(), t.Field(m.line, 4)),
                     Cp1251Text(t.Encoding(), t.Field(m.line, 3)), failedPictures_,
                     &shownPictures_);
}

void MatchesWindow::ClearPictures() {
    shownPictures_ = {};
    PackageImage->Picture().Clear();
    PinoutImage->Picture().Clear();
}

void MatchesWindow::GoTo(int listRow) {
    if (listRow < 0 || listRow >= model_->rowCount() || !OnGoTo) return;
    const Match& m = model_->Row(listRow);
    if (m.kind == MatchKind::Computed) return;
    const auto& b = model_->BaseOf(m);
    OnGoTo(b.item, &b.base->Table(), static_cast<int>(m.line));
}

void MatchesWindow::CopySelection() {
    std::vector<int> rows;
    for (const QModelIndex& index : List->selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && List->currentIndex().isValid()) rows.push_back(List->currentIndex().row());
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(model_->RowsText(rows));
}

}  // namespace kx
