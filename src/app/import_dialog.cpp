#include "import_dialog.h"

#include "lookup/own_bases.h"
#include "platform/cp1251.h"
#include "platform/files.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

namespace {

QString Utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

ImportDialog::ImportDialog(QWidget* parent, CsvTable table, const QString& fileName)
    : QDialog(parent), table_(std::move(table)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(tr("Импорт: %1").arg(QFileInfo(fileName).fileName()));
    resize(860, 520);
    NameBox = new QLineEdit(QFileInfo(fileName).completeBaseName(), this);
    const char d = table_.Delimiter();
    Summary =
        new QLabel(tr("Кодировка %1, разделитель %2, строк: %3. Первая строка файла — заголовок.")
                       .arg(table_.Encoding() == CsvEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                                   : QStringLiteral("Windows-1251"),
                            d == '\t'  ? tr("табуляция")
                            : d == ';' ? tr("«;»")
                                       : tr("«,»"))
                       .arg(table_.RowCount()),
                   this);
    Problem = new QLabel(this);
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00000"));

    // Row 0: what each column becomes; row 1: the file's captions; then the first rows.
    const int columns = static_cast<int>(table_.ColumnCount());
    const int shown = static_cast<int>(std::min<size_t>(table_.RowCount(), kPreviewRows));
    Preview = new QTableWidget(2 + shown, columns, this);
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->horizontalHeader()->setDefaultSectionSize(130);
    QStringList numbers;
    for (int c = 0; c < columns; ++c) numbers << QString::number(c + 1);
    Preview->setHorizontalHeaderLabels(numbers);
    QStringList lines = {QStringLiteral("→"), QString::number(table_.HeaderLine())};
    for (int r = 0; r < shown; ++r) lines << QString::number(table_.Line(static_cast<size_t>(r)));
    Preview->setVerticalHeaderLabels(lines);
    const std::vector<ColumnRole> guessed = GuessRoles(table_);
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(Preview);
        for (const ColumnRole role : kAllRoles)
            box->addItem(RoleCaption(role), static_cast<int>(role));
        box->setCurrentIndex(static_cast<int>(guessed[static_cast<size_t>(c)]));
        roles_.push_back(box);
        Preview->setCellWidget(0, c, box);
        auto* caption = new QTableWidgetItem(Utf8(table_.Header(static_cast<size_t>(c))));
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        Preview->setItem(1, c, caption);
        for (int r = 0; r < shown; ++r)
            Preview->setItem(2 + r, c,
                             new QTableWidgetItem(Utf8(
                                 table_.Cell(static_cast<size_t>(r), static_cast<size_t>(c)))));
    }

    auto* name = new QFormLayout;
    name->addRow(tr("Имя новой базы:"), NameBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Импортировать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(Summary);
    layout->addWidget(Preview, 1);
    layout->addWidget(Problem);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Build()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::vector<ColumnRole> ImportDialog::Roles() const {
    std::vector<ColumnRole> roles;
    for (const QComboBox* box : roles_)
        roles.push_back(static_cast<ColumnRole>(box->currentData().toInt()));
    return roles;
}

std::string ImportDialog::Name() const { return FromUnicode(NameBox->text().trimmed()); }

bool ImportDialog::Build() {
    base_.clear();
    try {
        if (ToUnicode(Name()) != NameBox->text().trimmed())
            throw EBaseRefused(
                FromUnicode(tr("В имени базы есть знак, которого нет в кодировке Windows-1251.")));
        if (const std::string problem = NewBaseNameProblem(Name()); !problem.empty())
            throw EBaseRefused(problem);
        base_ = BuildImportedBase(table_, Roles());
        Problem->clear();
        return true;
    } catch (const Exception& e) {
        Problem->setText(ScreenText(e.Message()));
        return false;
    }
}

}  // namespace kx
