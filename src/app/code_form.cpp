#include "code_form.h"

#include "platform/cp1251.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kx {

namespace {

QComboBox* EditableList(QWidget* parent, const std::vector<QString>& items) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const QString& item : items) box->addItem(item);
    box->setCurrentIndex(-1);
    box->setMinimumContentsLength(24);
    return box;
}

}  // namespace

CodeForm::CodeForm(QWidget* parent, const std::vector<std::string>& bases,
                   const std::vector<QString>& packages, const std::vector<QString>& pinouts)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CodeForm"));
    setWindowTitle(tr("Добавить код"));
    setMinimumWidth(520);  // a datasheet address shows whole
    std::vector<QString> names;
    for (const std::string& b : bases) names.push_back(ToUnicode(b));
    const QString mine = ToUnicode(DefaultOwnBase());
    if (std::find(names.begin(), names.end(), mine) == names.end()) names.push_back(mine);
    BaseBox = EditableList(this, names);
    BaseBox->setCurrentText(mine);
    BaseBox->setObjectName(QStringLiteral("FormBase"));
    BaseBox->setToolTip(tr("Ваша база; новое имя создаёт новую базу"));
    auto line = [this](const QString& hint) {
        auto* box = new QLineEdit(this);
        box->setPlaceholderText(hint);
        return box;
    };
    CodeBox = line(tr("как напечатано на корпусе"));
    TypeBox = line(tr("например BC847B"));
    MakerBox = line({});
    PackageBox = EditableList(this, packages);
    PinoutBox = EditableList(this, pinouts);
    ParametersBox = line({});
    SourceBox = line(tr("https://… — документ производителя"));
    const std::pair<QWidget*, const char*> objectNames[] = {
        {CodeBox, "FormCode"},       {TypeBox, "FormType"},     {MakerBox, "FormMaker"},
        {PackageBox, "FormPackage"}, {PinoutBox, "FormPinout"}, {ParametersBox, "FormParameters"},
        {SourceBox, "FormSource"}};
    for (const auto& [widget, id] : objectNames) widget->setObjectName(QString::fromLatin1(id));

    auto* form = new QFormLayout(this);
    form->addRow(tr("База:"), BaseBox);
    form->addRow(tr("Код:"), CodeBox);
    form->addRow(tr("Тип:"), TypeBox);
    form->addRow(tr("Производитель:"), MakerBox);
    form->addRow(tr("Корпус:"), PackageBox);
    form->addRow(tr("Цоколевка:"), PinoutBox);
    form->addRow(tr("Параметры:"), ParametersBox);
    form->addRow(tr("Источник:"), SourceBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Записать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to write without a code: the button waits for one.
    auto update = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!CodeBox->text().trimmed().isEmpty() &&
                         !BaseBox->currentText().trimmed().isEmpty());
    };
    connect(CodeBox, &QLineEdit::textChanged, this, update);
    connect(BaseBox, &QComboBox::currentTextChanged, this, update);
    update();
}

void CodeForm::SetRow(const CodeRow& row) {
    CodeBox->setText(row.code);
    TypeBox->setText(row.type);
    MakerBox->setText(row.maker);
    PackageBox->setCurrentText(row.package);
    PinoutBox->setCurrentText(row.pinout);
    ParametersBox->setText(row.parameters);
    SourceBox->setText(row.source);
}

CodeRow CodeForm::Row() const {
    return {CodeBox->text(),          TypeBox->text(),           MakerBox->text(),
            PinoutBox->currentText(), PackageBox->currentText(), ParametersBox->text(),
            SourceBox->text()};
}

std::string CodeForm::BaseName() const { return FromUnicode(BaseBox->currentText().trimmed()); }

void CodeForm::SetEditing(const std::string& base) {
    BaseBox->setCurrentText(ToUnicode(base));
    BaseBox->setEnabled(false);
    setWindowTitle(tr("Изменить строку базы «%1»").arg(ToUnicode(base)));
}

}  // namespace kx
