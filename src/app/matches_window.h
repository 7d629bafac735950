// The matches window: every row of every base in [Bases] that the typed code (or type) may
// stand for, by kind (exact, similar, printed, wildcard, start, near) with the reason each
// is listed, then the values a resistor, capacitor or inductor code stands for. At most
// kShownPerKind rows of a kind are listed; the status line counts them all. Filters by
// package (any of its names), lead count and parameter text. Non-modal; bases other than
// the current one load in the background while it stays responsive. The selected match
// shows its package and pin-out pictures as the main window would; Enter or a double-click
// takes the user to it in the main window.
#pragma once
#include "line_pictures.h"
#include "lookup/base_library.h"
#include "lookup/matching.h"
#include "pictures/row_pictures.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace kx {

class MatchesList;
class MatchesTools;
class TForm1;
class TImageView;

class MatchesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // In the order of the command line's columns (the main table's, after the base).
    enum Column { Base, Code, Type, Maker, Pinout, Package, Parameters, Kind, Why, ColumnCount };

    struct SearchedBase {
        int item;  // its place in the base selector
        std::string name;
        std::shared_ptr<const IndexedBase> base;
    };
    // The rows are the result's matches, shared with the window rather than copied.
    void Reset(std::vector<SearchedBase> bases, std::shared_ptr<const MatchResult> result,
               const QString& code);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const Match& Row(int i) const { return result_->matches[static_cast<size_t>(i)]; }
    const SearchedBase& BaseOf(const Match& m) const { return bases_[m.base]; }
    QString Text(int row, Column column) const;
    // The base's column behind a list's column; -1 for the base's name, kind and reason.
    static int BaseColumn(Column column);
    // Matches other than exact ones are set in italics.
    bool Italic(int row) const { return Row(row).kind != MatchKind::Exact; }
    // The rows as tab-separated lines, in the command line's column order.
    QString RowsText(const std::vector<int>& rows) const;

private:
    struct ReasonHash {
        size_t operator()(const Reason& reason) const;
    };
    // A reason's text in the window's language. A list's rows share a few reasons, and the
    // list asks for every row's at each keystroke to size its column: each is made once.
    const QString& ReasonOf(const Reason& reason) const;

    std::vector<SearchedBase> bases_;
    std::shared_ptr<const MatchResult> result_;
    QString code_;
    mutable std::unordered_map<Reason, QString, ReasonHash> reasons_;
    mutable Language reasonsLanguage_ = Language::Russian;
    mutable QVariant italic_;  // the font of the rows set in italics
};

// Keeps a wrapped label at the height of its tallest text so far, so that the list above or
// below it stays put while the user types: a text of one line more or less at each key
// would move the list, and a moved list is laid out and painted whole, scroll bars and all.
void KeepTallestHeight(QLabel& label);

class MatchesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kShownPerKind = 200;

    explicit MatchesWindow(TForm1* form);
    ~MatchesWindow() override;

    QLineEdit* CodeBox = nullptr;
    QLineEdit* TypeBox = nullptr;
    QComboBox* PackageFilter = nullptr;  // item 0: every package; a name can be typed
    QComboBox* PinsFilter = nullptr;     // item 0: any lead count
    QLineEdit* TextFilter = nullptr;     // in the parameters
    QPushButton* PhotoButton = nullptr;  // "Фото…": read the code from a photo
    QTableView* List = nullptr;
    QLabel* Status = nullptr;
    QProgressBar* Progress = nullptr;
    TImageView* PackageImage = nullptr;
    TImageView* PinoutImage = nullptr;

    // The main window goes to base item `item`, whose table is `lines`, row `row`.
    std::function<void(int item, const BaseTable* lines, int row)> OnGoTo;

    void FocusCode();
    // Puts a text searched in the main window into its box (column 0 code, 1 type) and
    // searches it.
    void TakeText(int column, const QString& text);
    // Asks the library for every base again, so that a changed file is read anew, and runs
    // the search of the boxes again (when shown, when the window comes back to the front).
    void Refresh();
    const MatchesModel& Model() const { return *model_; }
    const MatchResult& Result() const { return *result_; }
    // The bases ready at the last search, as the list refers to them.
    const std::vector<MatchesModel::SearchedBase>& SearchedBases() const { return searched_; }
    bool Loading() const;  // a base is still being loaded
    // Goes to the match in that line of the list, as Enter does.
    void GoTo(int listRow);
    // Ctrl+C in the list: the selected rows to the clipboard.
    void CopySelection();
    // The source link, adding and editing codes, import and export.
    MatchesTools* Tools() const { return tools_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RequestBases();
    void Search();
    void FillPackages(const std::vector<Match>& rows);
    void ShowPictures(int listRow);
    void ClearPictures();
    void UpdateStatus();
    MatchFilter Filter(bool withPackage) const;

    TForm1* form_;
    MatchesModel* model_;
    MatchesList* list_;  // List
    QTimer* poll_;
    struct Held {
        int item;
        std::string name;
        std::shared_ptr<LoadedBase> loaded;
    };
    std::vector<Held> held_;
    std::vector<MatchesModel::SearchedBase> searched_;
    std::shared_ptr<const MatchResult> result_ = std::make_shared<MatchResult>();
    int column_ = 0;                   // the box searched last: 0 code, 1 type
    bool packageTyped_ = false;        // the package filter holds a name the user typed
    FailedPictures failedPictures_;    // reported once while unchanged, as in the main window
    ShownLinePictures shownPictures_;  // a selection with the same files keeps them
    MatchesTools* tools_ = nullptr;
};

}  // namespace kx
