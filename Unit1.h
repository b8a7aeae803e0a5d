#pragma once
// The main window: its controls, and the routing of every button, key, timer tick and window
// event. Each handler that runs a chat operation tells the controller (ui/controller/
// ChatController.h) what the user did, in a line; the controller runs it, and has the window show
// what changed and the boxes of its failures. The controls that only change the view
// (translucency, font size, minimise, the About window) are handled here.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "chat/Chat.h"
#include "settings/Settings.h"
#include "ui/controller/ChatController.h"
#include "ui/desktop/Desktop.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
namespace ui {
class FieldsView;
class FindField;
class FileWorker;
class HistoryView;
}  // namespace ui

class TForm1 : public QWidget, private ui::ChatController::Window {
    Q_OBJECT
public:
    // The program's window on `desktop`: settings beside the executable, stamps in the user's
    // regional format.
    explicit TForm1(std::unique_ptr<ui::Desktop> desktop, QWidget* parent = nullptr);
    // A window with settings in a folder of the caller's, a clock of its own and, when given, a
    // desktop of its own (otherwise the real one, which has no About window to open).
    TForm1(settings::Settings settings, chat::Chat::StampSource stamps,
           std::unique_ptr<ui::Desktop> desktop = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the order of the window definition, which is also their stacking order.
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Image2 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QLabel* Label4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    ui::HistoryView* History = nullptr;
    QLineEdit* Edit = nullptr;
    QLineEdit* Path = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* HelpAbout1 = nullptr;
    // Not among the window's stated controls: the find field inside the history area, hidden
    // until ctrl+F (ui/find/FindField.h).
    ui::FindField* Find = nullptr;

    // The handlers, one for each event the window routes.
    void FormCreate();
    void FormClose();
    void FormKeyUp(int key);
    void Image1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void EditKeyDown(int key);
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void HistoryClick();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void HelpAbout1Click();
    void Timer1Timer();

    // Where the file operations run (the tests wait for them there).
    const ui::FileWorker& FileWork() const { return controller_->FileWork(); }
    // True while the window is translucent and stays on top of ordinary windows.
    bool Translucent() const { return translucent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();  // the window definition, Unit1Definition.cpp
    void Connect();
    bool FilterKey(QObject* watched, QKeyEvent* event);
    void FilterClick(QObject* watched, QMouseEvent* event);

    // What the controller shows through the window.
    chat::MainFields Typed() const override;
    QString TakeMessage() override;
    void PutBack(const QString& text) override;
    void ShowAll(const chat::MainFields& fields, const std::string& history) override;
    void ShowChanges(const chat::MainFields& fields, const std::string& history,
                     const chat::HistoryChange& change, bool byTick) override;
    void ShowWaiting(bool waiting) override;
    void ShowErrorBox(const std::string& message) override;
    void ShowFirstRunMessage() override;
    void CloseNow() override;

    void OpenAbout();
    void ToggleTranslucency();
    void KeepOnTop(bool onTop);
    void BelowWhile(const std::function<void()>& show);
    void SetNativeStaysOnTop(bool onTop);
    void StepHistoryFont(int step);
    void Minimise();
    void PopUp(const QPoint& globalPos);

    std::unique_ptr<ui::FieldsView> view_;
    std::unique_ptr<ui::Desktop> desktop_;
    bool translucent_ = false;
    int windowsAbove_ = 0;      // the About window and error boxes open now
    bool steppedDown_ = false;  // the window left the top band while they are open
    QObject* clickStartedIn_ = nullptr;
    bool closedForGood_ = false;  // the controller has closed the window: no more asking it
    // Last: it goes first, before anything it shows through.
    std::unique_ptr<ui::ChatController> controller_;
};

extern TForm1* Form1;
