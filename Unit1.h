#pragma once
// The main window: its controls, and the routing of every button, key, timer tick and window
// event to one operation. The chat operations live in chat/ and run on the window's fields as
// plain state; the window takes the typed fields when the user acts and shows what changed
// afterwards. Their file work runs on the window's file worker (ui/filework/FileWorker.h), so the
// window answers while a share hangs; Unit1Runner.cpp runs them and reports their failures,
// Unit1Closing.cpp starts the window and closes it (ui/filework/CloseProtocol.h). The controls
// that only change the view (translucency, font size, minimise, close) are handled here.
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "chat/Chat.h"
#include "chat/HistoryChange.h"
#include "chat/MainFields.h"
#include "chat/Operation.h"
#include "platform/Failure.h"
#include "settings/Settings.h"
#include "ui/desktop/Desktop.h"
#include "ui/filework/CloseProtocol.h"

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
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The program's window: settings beside the executable, stamps in the user's regional format.
    explicit TForm1(QWidget* parent = nullptr);
    // A window with settings in a folder of the caller's, a clock of its own and, when given, a
    // desktop of its own (the real one otherwise).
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
    const ui::FileWorker& FileWork() const { return *worker_; }
    // True while the window is translucent and stays on top of ordinary windows.
    bool Translucent() const { return translucent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Where an operation comes from. A refresh tick reports no failure while an error box is
    // open, nor one it reported last time, and asks for attention when its read brought new
    // lines. The close's end of session closes the window when it has ended.
    enum class Origin { User, Tick, Close };
    // What an operation does, as the file worker names it.
    enum Kind : int { Send = 1, StartSession, Refresh, Clear, EndOfSession };
    // What the operations work on; the file worker shares it.
    struct State;

    void CreateControls();  // the window definition, Unit1Definition.cpp
    void Connect();
    bool FilterKey(QObject* watched, QKeyEvent* event);
    void FilterClick(QObject* watched, QMouseEvent* event);

    // Unit1Runner.cpp
    void Run(chat::Operation (chat::Chat::*steps)(), Kind kind, Origin origin = Origin::User);
    void SendTyped();
    void Queue(chat::Operation (chat::Chat::*steps)(), Kind kind, Origin origin,
               const chat::MainFields& typed, QString sent = {});
    void PutBack(const QString& failedText);
    void ShowWaiting(bool waiting);
    void Report(const std::optional<std::string>& failure, Origin origin);

    // Unit1Closing.cpp
    void StartUp();
    void OnClose(ui::CloseProtocol::Event event);
    void GiveUpEndOfSession();
    void FinishClose();
    std::string StillUnderWay() const;

    void OpenAbout();
    void ToggleTranslucency();
    void KeepOnTop(bool onTop);
    void BelowWhile(const std::function<void()>& show);
    void SetNativeStaysOnTop(bool onTop);
    void StepHistoryFont(int step);
    void Minimise();
    void PopUp(const QPoint& globalPos);

    std::shared_ptr<State> state_;
    chat::MainFields& fields_;
    chat::Chat& chat_;
    // The settings file's places, for reading and saving it aside (ui/filework/SettingsAside.h).
    settings::Settings settingsAside_;
    std::unique_ptr<ui::FieldsView> view_;
    std::unique_ptr<ui::FileWorker> worker_;
    std::unique_ptr<ui::Desktop> desktop_;
    bool translucent_ = false;
    int boxesOpen_ = 0;             // error boxes open now, one inside the other's event loop
    // The failure the last reported tick met, until a tick succeeds: a tick that meets it again
    // opens no box.
    std::optional<std::string> lastTickFailure_;
    QStringList putBack_;           // the texts of failed and dropped sends, in order
    QString sending_;               // the text of the send that runs now

    ui::CloseProtocol close_;
    std::optional<std::string> closeFailure_;  // what the close reports when it finishes
    std::future<std::optional<std::string>> savedAside_;
    QElapsedTimer closeClock_;     // since the click that started the close
    QTimer closeTimeUp_;
    QTimer closeLastMoment_;
    QTimer savedAsideCheck_;

    int windowsAbove_ = 0;         // the About window and error boxes open now
    bool steppedDown_ = false;     // the window left the top band while they are open
    QObject* clickStartedIn_ = nullptr;
};

extern TForm1* Form1;
