#include "matches_tools.h"

#include "code_form.h"
#include "form1.h"
#include "guard.h"
#include "import_dialog.h"
#include "matches_window.h"

#include "base/csv.h"
#include "config/settings.h"
#include "lookup/base_library.h"
#include "pictures/row_pictures.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

namespace kx {

namespace {

// A base's lines looked at for the names offered in the form's lists: enough for any base a
// user keeps, and a bound for the largest.
constexpr size_t kNameScanLines = 200000;

void Tell(const QString& text) { Dialogs().ShowMessage(FromUnicode(text)); }

// A copy of a picture file is read whole; drawings are a few kilobytes.
constexpr size_t kMaxPictureBytes = size_t(16) << 20;

// The pictures a row of an own base names, and the fallback pictures, copied from the first
// other base that has them when the own base lacks them: a code added to a new base shows its
// package and pin-out at once. Only plain names are taken (no folder parts); a copy that fails
// leaves the picture missing, as it was, since the row itself is written already.
void CopyMissingPictures(const std::string& own, const CodeRow& row,
                         const std::vector<std::string>& bases) {
    const CurrentSettings& s = Settings();
    std::string packages = s.CorpusImage, pinouts = s.CokolImage;
    EnsureTrailingSeparator(packages);
    EnsureTrailingSeparator(pinouts);
    const std::string gif = ".gif";
    const std::pair<std::string, std::string> wanted[] = {
        {packages, FromUnicode(row.package.trimmed()) + gif},
        {pinouts, FromUnicode(row.pinout.trimmed()) + gif},
        {packages, s.DefaultGif},
        {pinouts, s.DefaultGif},
        {std::string(), s.DefaultGif},
    };
    for (const auto& [folder, file] : wanted) {
        if (file.empty() || file == gif) continue;  // no name given
        if (file.find_first_of("\\/:") != std::string::npos || file.find("..") != std::string::npos)
            continue;
        const std::string target = DataFolder() + own + "\\" + folder + file;
        if (FileExists(target)) continue;
        for (const std::string& base : bases) {
            const std::string source = DataFolder() + base + "\\" + folder + file;
            if (SameText(base, own) || !FileExists(source)) continue;
            try {
                ReplaceFileContents(target, ReadRegularFile(NativePath(source), kMaxPictureBytes));
            } catch (const Exception&) {}
            break;
        }
    }
}

}  // namespace

MatchesTools::MatchesTools(MatchesWindow* window, TForm1* form)
    : QObject(window), window_(window), form_(form) {
    Exec = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    ChooseImportFile = [this] {
        return QFileDialog::getOpenFileName(window_, tr("Импорт базы"), QString(),
                                            tr("Таблицы (*.csv *.tsv *.txt);;Все файлы (*)"));
    };
    ChooseExportFile = [this] {
        return QFileDialog::getSaveFileName(window_, tr("Экспорт списка"),
                                            QStringLiteral("matches.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
    Confirm = [this](const QString& text) {
        return QMessageBox::question(window_, window_->windowTitle(), text) == QMessageBox::Yes;
    };

    SourceLabel = new QLabel(window);
    SourceLabel->setObjectName(QStringLiteral("MatchSource"));
    SourceLabel->setTextFormat(Qt::RichText);
    SourceLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    SourceLabel->setOpenExternalLinks(false);  // through the shell opener, as every address
    SourceLabel->setWordWrap(true);
    connect(SourceLabel, &QLabel::linkActivated, this, [](const QString& link) {
        Guarded([&] { Shell().Open(QUrl(link).toEncoded().toStdString()); });
    });

    auto button = [window](const QString& text, const char* name) {
        auto* b = new QPushButton(text, window);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    AddButton = button(tr("Добавить код…"), "MatchAdd");
    AddButton->setToolTip(QStringLiteral("Ctrl+N"));
    EditButton = button(tr("Изменить…"), "MatchEdit");
    DeleteButton = button(tr("Удалить"), "MatchDelete");
    ImportButton = button(tr("Импорт…"), "MatchImport");
    ExportButton = button(tr("Экспорт…"), "MatchExport");
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {AddButton, EditButton, DeleteButton}) bar->addWidget(b);
    bar->addStretch(1);
    for (QPushButton* b : {ImportButton, ExportButton}) bar->addWidget(b);

    // Below the list: the source line, then the buttons.
    if (auto* layout = qobject_cast<QVBoxLayout*>(window->layout())) {
        const int list = layout->indexOf(window->List);
        layout->insertWidget(list + 1, SourceLabel);
        layout->insertLayout(list + 2, bar);
    }

    connect(AddButton, &QPushButton::clicked, this, [this] { Guarded([this] { AddCode(); }); });
    connect(EditButton, &QPushButton::clicked, this, [this] { Guarded([this] { EditCode(); }); });
    connect(DeleteButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { DeleteCode(); }); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { Guarded([this] { Import(); }); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { Guarded([this] { Export(); }); });
    auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), window);
    add->setContext(Qt::WindowShortcut);
    connect(add, &QShortcut::activated, this, [this] { Guarded([this] { AddCode(); }); });

    connect(window->List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded([this] { ShowSelected(); }); });
    // A list with rows has its first row selected straight after, which shows its source:
    // emptying the label in between would lay the window out once more at each keystroke.
    connect(window->List->model(), &QAbstractItemModel::modelReset, this, [this] {
        if (window_->Model().rowCount() == 0) Guarded([this] { ShowSelected(); });
    });
    ShowSelected();
}

QString MatchesTools::SourceHtml(const QString& source) {
    QStringList parts;
    for (const QString& word : source.split(u' ', Qt::SkipEmptyParts)) {
        const bool address = word.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                             word.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
        parts << (address ? QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(word.toHtmlEscaped(), word.toHtmlEscaped())
                          : word.toHtmlEscaped());
    }
    return parts.join(u' ');
}

int MatchesTools::SelectedRow() const {
    const QModelIndex current = window_->List->currentIndex();
    if (!current.isValid() || current.row() >= window_->Model().rowCount()) return -1;
    return window_->Model().Row(current.row()).kind == MatchKind::Computed ? -1 : current.row();
}

bool MatchesTools::SelectedIsOwn() const {
    const int row = SelectedRow();
    return row >= 0 && IsOwnBase(window_->Model().BaseOf(window_->Model().Row(row)).name);
}

void MatchesTools::ShowSelected() {
    const int row = SelectedRow();
    const bool own = SelectedIsOwn();
    EditButton->setEnabled(own);
    DeleteButton->setEnabled(own);
    ExportButton->setEnabled(window_->Model().rowCount() > 0);
    QString text;
    if (row >= 0) {
        const Match& r = window_->Model().Row(row);
        const CodeRow fields = ReadCodeRow(window_->Model().BaseOf(r).base->Table(), r.line);
        text = tr("Источник: %1")
                   .arg(fields.source.trimmed().isEmpty() ? tr("не указан")
                                                          : SourceHtml(fields.source));
    }
    // Most keystrokes select a first row of the same source: the label's height, laid out
    // as rich text, is asked again only for a new text.
    if (text == SourceLabel->text()) return;
    if (text.isEmpty()) SourceLabel->clear();
    else SourceLabel->setText(text);
    KeepTallestHeight(*SourceLabel);
}

std::vector<QString> MatchesTools::ColumnValues(size_t column) const {
    std::set<QString> values;
    for (const std::string& name : form_->BaseNames()) {
        const auto loaded = Library().Request(BaseFilePath(name));
        const auto base = loaded->Base();
        if (!base) continue;
        const BaseTable& t = base->Table();
        std::set<std::string_view> bytes;
        for (size_t line = 1; line < t.LineCount() && line <= kNameScanLines; ++line)
            bytes.insert(t.Field(line, column));
        for (const std::string_view b : bytes)
            if (!b.empty()) values.insert(BaseText(t.Encoding(), b).trimmed());
    }
    values.erase(QString());
    return {values.begin(), values.end()};
}

void MatchesTools::Written(const std::string& base) {
    const std::vector<std::string> names = form_->BaseNames();
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameText(n, base); }))
        form_->AddBaseItem(base);
    form_->BaseChanged(base);
    window_->Refresh();
}

void MatchesTools::AddCode() {
    CodeForm form(window_, OwnBases(), ColumnValues(4), ColumnValues(3));
    CodeRow row;
    row.code = window_->CodeBox->text().trimmed();
    row.type = window_->TypeBox->text().trimmed();
    form.SetRow(row);
    if (SelectedIsOwn())
        form.BaseBox->setCurrentText(
            ToUnicode(window_->Model().BaseOf(window_->Model().Row(SelectedRow())).name));
    while (Exec(form)) {
        const QString typed = form.BaseBox->currentText().trimmed();
        if (ToUnicode(FromUnicode(typed)) != typed) {  // config.ini holds names in 1251
            Tell(tr("В имени базы «%1» есть знак, которого нет в кодировке "
                    "Windows-1251.")
                     .arg(typed));
            continue;
        }
        try {
            AppendCodeRow(form.BaseName(), form.Row());
            CopyMissingPictures(form.BaseName(), form.Row(), form_->BaseNames());
            Written(form.BaseName());
            return;
        } catch (const EBaseRefused& e) {
            Dialogs().ShowMessage(e.Message());
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        }
    }
}

// The selected row of an own base as it was listed: the table it was read from (kept while
// a form is open) and its fields, which the write checks against the file.
struct OwnRow {
    std::string base;
    size_t line;
    std::shared_ptr<const IndexedBase> table;
    std::vector<std::string> seen;
};

std::optional<OwnRow> MatchesTools::SelectedOwnRow() const {
    if (!SelectedIsOwn()) return std::nullopt;
    const Match& r = window_->Model().Row(SelectedRow());
    const auto& b = window_->Model().BaseOf(r);
    OwnRow row{b.name, r.line, b.base, {}};
    for (size_t i = 0; i < b.base->Table().FieldCount(r.line); ++i)
        row.seen.emplace_back(b.base->Table().Field(r.line, i));
    return row;
}

void MatchesTools::EditCode() {
    const std::optional<OwnRow> row = SelectedOwnRow();
    if (!row) return;
    CodeForm form(window_, {row->base}, ColumnValues(4), ColumnValues(3));
    form.SetRow(ReadCodeRow(row->table->Table(), row->line));
    form.SetEditing(row->base);
    while (Exec(form)) {
        try {
            ReplaceCodeRow(row->base, row->line, row->seen, form.Row());
            CopyMissingPictures(row->base, form.Row(), form_->BaseNames());
            Written(row->base);
            return;
        } catch (const EBaseRefused& e) {
            Dialogs().ShowMessage(e.Message());
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        }
    }
}

void MatchesTools::DeleteCode() {
    const std::optional<OwnRow> row = SelectedOwnRow();
    if (!row) return;
    const CodeRow fields = ReadCodeRow(row->table->Table(), row->line);
    if (!Confirm(tr("Удалить из базы «%1» строку %2 (%3)?")
                     .arg(ToUnicode(row->base), fields.code, fields.type)))
        return;
    try {
        DeleteCodeRow(row->base, row->line, row->seen);
    } catch (const EBaseRefused& e) {
        Dialogs().ShowMessage(e.Message());
        return;
    }
    Written(row->base);
}

void MatchesTools::Import() {
    const QString file = ChooseImportFile();
    if (file.isEmpty()) return;
    std::optional<CsvTable> table;
    try {
        table = CsvTable::Parse(ReadRegularFile(file.toUtf8().toStdString(), CsvTable::kMaxBytes));
    } catch (const EStreamError& e) {
        Tell(tr("Файл «%1» не импортирован: %2").arg(file, ScreenText(e.Message())));
        return;
    }
    ImportDialog dialog(window_, std::move(*table), file);
    while (Exec(dialog)) {
        try {
            CreateOwnBase(dialog.Name(), dialog.Base());
            Written(dialog.Name());
            return;
        } catch (const EBaseRefused& e) {
            dialog.Problem->setText(ScreenText(e.Message()));
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        }
    }
}

std::string MatchesTools::ListCsv() const {
    const MatchesModel& m = window_->Model();
    std::string out;
    AppendCsvRecord(out, {"base", "code", "type", "manufacturer", "pin-out", "package",
                          "parameters", "match", "why", "source"});
    for (int i = 0; i < m.rowCount(); ++i) {
        std::vector<std::string> fields;  // as the list shows them, in the same order
        for (int c = 0; c < MatchesModel::ColumnCount; ++c)
            fields.push_back(
                m.Text(i, static_cast<MatchesModel::Column>(c)).toUtf8().toStdString());
        const Match& r = m.Row(i);
        fields.push_back(
            r.kind == MatchKind::Computed
                ? std::string()
                : ReadCodeRow(m.BaseOf(r).base->Table(), r.line).source.toUtf8().toStdString());
        AppendCsvRecord(out, fields);
    }
    return out;
}

void MatchesTools::Export() {
    const QString file = ChooseExportFile();
    if (file.isEmpty()) return;
    // With the byte-order mark, so that spreadsheets take the file as UTF-8.
    if (!ReplaceNativeFileContents(file.toUtf8().toStdString(), "\xEF\xBB\xBF" + ListCsv()))
        throw EWriteError(Format("Unable to write to %s", FromUnicode(file)));
}

}  // namespace kx
