// The viewer panel with a scripted session: connection states and texts,
// posting of session reports to the main thread, the grid in the widget, live
// transfer requests, the clock, the entry button, PTZ buttons and the panes.
#include "app/main_dialog.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/ptz_button.h"
#include "app/video_ci_view.h"
#include "common/ptz_codes.h"
#include "common/settings.h"
#include "fake_session.h"
#include "qt_child.h"

using namespace vyx;
using vyx::test::FakeFactory;
using vyx::test::FakeSession;

// Lets QSignalSpy keep RemoteSetupRequest arguments in a QVariant, so entryButton can read them
// back with value<RemoteSetupRequest>(). The runtime registration happens in entryButton, before
// its spies are made.
Q_DECLARE_METATYPE(vyx::RemoteSetupRequest)

namespace {

// A solid picture in the pool format (0xffRRGGBB words).
struct SolidPicture {
  // pixels is declared before ref, so it is filled with w*h copies of colour before the body runs.
  // bits then points into that vector, so the picture can only be read while this struct lives.
  // The stride is w*4 because each QRgb word is four bytes: 256 bytes per row for the 64-wide
  // pictures below.
  SolidPicture(int w, int h, QRgb colour) : pixels(static_cast<size_t>(w * h), colour) {
    auto p = std::make_shared<Picture>();
    p->width = w;
    p->height = h;
    p->stride = w * 4;
    p->bits = reinterpret_cast<const std::uint8_t*>(pixels.data());
    ref = p;
  }
  std::vector<QRgb> pixels;
  // Tests compare ref.use_count() with 1 to prove that the panel and its views have released every
  // copy they took.
  PictureRef ref;
};

}  // namespace

// Qt Test runs init before each private slot and cleanup after it, so each test gets a fresh
// factory, a shown dialog and an empty alert list.
class PanelTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeFactory> fake_;
  std::unique_ptr<Main_Dialog> dlg_;
  // Each alert is recorded as "title | message" in place of a real message box, so tests can match
  // both the text and the count.
  QStringList alerts_;

  // Returns the session the dialog most recently took from the factory; startsIdleWithDefaults
  // expects exactly one to exist after construction.
  FakeSession& session() { return *fake_->made.back(); }
  std::vector<std::string> journal() { return fake_->journal->lines(); }
  template <class T>
  T* child(const char* name) {
    return test::child<T>(dlg_.get(), name);
  }
  QPushButton* connectButton() { return child<QPushButton>("m_connectButton"); }
  QString status() { return child<QLineEdit>("m_textField_Time")->text(); }
  QString entryTitle() { return child<QPushButton>("m_entryAndSetupButton")->text(); }
  // Checks that the address, port, ID and password fields share one enabled state, aborting the
  // run with qFatal if any differs, and returns that state.
  bool fieldsEnabled() {
    const bool e = child<QLineEdit>("m_textField_IPDNS")->isEnabled();
    for (const char* f : {"m_textField_Port", "m_textField_ID", "m_textField_Pwd"})
      if (child<QLineEdit>(f)->isEnabled() != e) qFatal("fields disagree");
    return e;
  }
  // A QProgressBar whose maximum is 0 shows Qt's busy indicator, so this reads whether the
  // connecting animation runs.
  bool busy() { return child<QProgressBar>("m_connPI")->maximum() == 0; }
  // Shown channels in channel order.
  QList<int> shownChannels() {
    // Asks imageView about each of the sixteen channels and leaves hidden panes out, so the list's
    // size is the pane count of the current layout.
    QList<int> out;
    for (int ch = 0; ch < 16; ++ch)
      if (dlg_->imageView(ch)->isVisible()) out << ch;
    return out;
  }
  // Connect pressed, and the session reports itself up from its own thread.
  void connectUp() {
    connectButton()->click();
    // These three reports mirror a successful handshake. They come from the fake's own thread and
    // are only posted, which is why the QTRY_COMPARE below spins the event loop until the button
    // text flips.
    session().reportFromThread([](PanelPort& p) {
      p.showConnState(ConnState::Connected);
      p.showStatus("Receiving DVR Time...");
      p.alterEntrySetupButton();
    });
    QTRY_COMPARE(connectButton()->text(), QStringLiteral("Disconnect"));
  }

 private slots:
  void init() {
    fake_ = std::make_unique<FakeFactory>();
    // The dialog takes its session from the factory, so every start, stop, live and ptz request
    // lands as a line in fake_->journal.
    dlg_ = std::make_unique<Main_Dialog>(fake_->factory());
    alerts_.clear();
    // Replaces the dialog's alert box so that no modal window blocks the test.
    dlg_->setAlertFunction([this](QWidget*, const QString& title, const QString& message) {
      alerts_ << title + QStringLiteral(" | ") + message;
    });
    // A fixed window size keeps pane geometry stable. qWaitForWindowExposed waits until the window
    // is mapped, because the visibility and grab checks need a shown window.
    dlg_->resize(1000, 600);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
  }
  void cleanup() {
    // The dialog must go first. Its destruction stops the session and waits for it, and
    // destructionWaitsForTheSession shows that this still writes into the factory's journal.
    dlg_.reset();
    fake_.reset();
  }

  void startsIdleWithDefaults() {
    QCOMPARE(fake_->made.size(), size_t{1});
    QCOMPARE(child<QLineEdit>("m_textField_IPDNS")->text(), QString::fromUtf8(settings::kDefaultHost));
    QCOMPARE(child<QLineEdit>("m_textField_Port")->text(), QStringLiteral("5445"));
    QCOMPARE(child<QLineEdit>("m_textField_ID")->text(), QStringLiteral("admin"));
    QCOMPARE(child<QLineEdit>("m_textField_Pwd")->text(), QString::fromUtf8(settings::kDefaultPassword));
    QCOMPARE(child<QLineEdit>("m_textField_Pwd")->echoMode(), QLineEdit::Password);
    QCOMPARE(status(), QStringLiteral("Not Connected"));
    QCOMPARE(connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(connectButton()->isEnabled() && fieldsEnabled() && !busy());
    // A fresh panel starts in layout 16 with channel 0 selected, so all sixteen panes show and the
    // display mask has all sixteen bits set, 0xFFFF.
    QCOMPARE(dlg_->getSplitMode(), 16);
    QCOMPARE(dlg_->getSelectChannel(), 0);
    QCOMPARE(shownChannels().size(), 16);
    QCOMPARE(dlg_->displayChannelMask().mask(), 0xFFFF);
    // The clock is the dialog's only QTimer child. It runs at 1000 ms from construction even while
    // idle; the clock test shows timerProc leaves the status alone until connected.
    const QTimer* clock = dlg_->findChild<QTimer*>();
    QVERIFY(clock && clock->isActive());
    QCOMPARE(clock->interval(), 1000);
  }

  // The layout gives each PTZ button its protocol code.
  void ptzButtonsCarryTheirCodes() {
    // Each PTZButton name is paired with the ptz code the layout must give it; a wrong pairing
    // would make a press move the camera the wrong way.
    const std::pair<const char*, int> table[] = {{"m_ptzUp", ptz::kUp},
                                                 {"m_ptzDown", ptz::kDown},
                                                 {"m_ptzLeft", ptz::kLeft},
                                                 {"m_ptzRight", ptz::kRight},
                                                 {"m_ptzLeftUp", ptz::kUpLeft},
                                                 {"m_ptzRightUp", ptz::kUpRight},
                                                 {"m_ptzLeftDown", ptz::kDownLeft},
                                                 {"m_ptzRightDown", ptz::kDownRight},
                                                 {"m_ptzZoomIn", ptz::kZoomIn},
                                                 {"m_ptzZoomOut", ptz::kZoomOut},
                                                 {"m_ptzFocusIn", ptz::kFocusIn},
                                                 {"m_ptzFocusOut", ptz::kFocusOut}};
    for (const auto& [name, code] : table) QCOMPARE(child<PTZButton>(name)->code(), code);
  }

  // Idle -> Connecting -> Connected -> (Disconnect) ending -> Idle, with every
  // report sent from a session thread and applied only on the main thread.
  void connectButtonThroughTheStates() {
    child<QLineEdit>("m_textField_IPDNS")->setText(QStringLiteral("dvr.example"));
    child<QLineEdit>("m_textField_Port")->setText(QStringLiteral("6000"));
    child<QLineEdit>("m_textField_ID")->setText(QStringLiteral("user"));
    child<QLineEdit>("m_textField_Pwd")->setText(QStringLiteral("4321"));
    connectButton()->click();
    // The start request carries host:port, ID and password exactly as typed.
    QCOMPARE(journal().back(), std::string("start dvr.example:6000 user 4321"));
    QCOMPARE(connectButton()->text(), QStringLiteral("Connecting..."));
    QCOMPARE(status(), QStringLiteral("Connecting..."));
    // While connecting, the button and all four fields are disabled and the bar spins, so a second
    // start cannot be issued.
    QVERIFY(!connectButton()->isEnabled() && !fieldsEnabled() && busy());
    QCOMPARE(entryTitle(), QStringLiteral("Site Book"));

    session().reportFromThread([](PanelPort& p) {
      p.showConnState(ConnState::Connected);
      p.showStatus("Receiving DVR Time...");
      p.alterEntrySetupButton();
    });
    // Posted, not applied on the session thread.
    QCOMPARE(connectButton()->text(), QStringLiteral("Connecting..."));
    QCOMPARE(status(), QStringLiteral("Connecting..."));
    // QTRY_COMPARE spins the event loop, and that is where the posted reports get applied.
    QTRY_COMPARE(connectButton()->text(), QStringLiteral("Disconnect"));
    QCOMPARE(status(), QStringLiteral("Receiving DVR Time..."));
    QVERIFY(connectButton()->isEnabled() && !fieldsEnabled() && !busy());
    // Once connected, the alterEntrySetupButton report turns the entry button from the site book
    // into remote setup.
    QCOMPARE(entryTitle(), QStringLiteral("Remote Setup"));

    QSignalSpy ended(dlg_.get(), &Main_Dialog::sessionEnded);
    // The same button now disconnects. It sends stop at once and puts the fields and entry title
    // back in their idle state without waiting.
    connectButton()->click();
    QCOMPARE(journal().back(), std::string("stop"));
    QCOMPARE(connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(!connectButton()->isEnabled());  // until the teardown has reported
    QVERIFY(fieldsEnabled() && !busy());
    QCOMPARE(entryTitle(), QStringLiteral("Site Book"));

    // The panel must ignore a Connected report that arrives after stop. Only the Idle report
    // re-enables the button and emits sessionEnded, and only once.
    session().reportFromThread([](PanelPort& p) {
      p.showConnState(ConnState::Connected);  // raced the stop: stale
      p.showStatus("Disconnected");
      p.showConnState(ConnState::Idle);
      p.alterEntrySetupButton();
    });
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(status(), QStringLiteral("Disconnected"));
    QCOMPARE(connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(connectButton()->isEnabled() && fieldsEnabled() && !busy());
    QCOMPARE(entryTitle(), QStringLiteral("Site Book"));
  }

  void failedConnectEndsIdleWithItsText() {
    // This report sequence has no Connected. The status text is applied before Idle, so the
    // failure text stays visible once the panel is idle again.
    connectButton()->click();
    session().reportFromThread([](PanelPort& p) {
      p.showStatus("Connection Failed");
      p.showConnState(ConnState::Idle);
      p.alterEntrySetupButton();
    });
    QTRY_COMPARE(status(), QStringLiteral("Connection Failed"));
    QTRY_VERIFY(connectButton()->isEnabled());
    QCOMPARE(connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(fieldsEnabled() && !busy());
  }

  // The session's stop() is asynchronous; the panel never waits for the teardown.
  void disconnectAndResetReturnAtOnce() {
    connectUp();
    // A stop-and-wait that takes two seconds makes any blocking call fail the 250 ms limits below.
    session().stopAndWaitTakes = std::chrono::milliseconds(2000);
    QElapsedTimer t;
    t.start();
    connectButton()->click();
    QVERIFY2(t.elapsed() < 250, "Disconnect blocked");
    QVERIFY(!fake_->journal->contains("stopAndWait"));

    // The window-close path, while connecting.
    session().reportFromThread([](PanelPort& p) { p.showConnState(ConnState::Idle); });
    // After the Idle report the button is enabled again; the next click starts a new connection,
    // which reset must then cancel.
    QTRY_VERIFY(connectButton()->isEnabled());
    connectButton()->click();
    fake_->journal->clear();
    t.restart();
    // reset during connecting sends a single stop and returns without stopAndWait, as the journal
    // holding only "stop" shows.
    dlg_->reset();
    QVERIFY2(t.elapsed() < 250, "reset blocked");
    QCOMPARE(journal(), std::vector<std::string>{"stop"});
    dlg_->reset();  // a second reset asks nothing more
    QCOMPARE(journal(), std::vector<std::string>{"stop"});
    // Restored so that the stopAndWait triggered by cleanup's destruction does not take two
    // seconds.
    session().stopAndWaitTakes = std::chrono::milliseconds(0);
  }

  void setConnInfoOnlyWhileNotConnected() {
    const QString a = QStringLiteral("192.0.2.9"), p = QStringLiteral("80"), i = QStringLiteral("guest"),
                  w = QStringLiteral("0000");
    connectButton()->click();
    // While a session runs, setConnInfo leaves every field as it was; this is checked on the ID
    // field, which still reads admin.
    dlg_->setConnInfo(a, p, i, w);
    QCOMPARE(child<QLineEdit>("m_textField_ID")->text(), QStringLiteral("admin"));
    session().reportFromThread([](PanelPort& port) { port.showConnState(ConnState::Idle); });
    // sessionRunning turns false only after the posted Idle report is applied, hence the polling
    // wait.
    QTRY_VERIFY(!dlg_->sessionRunning());
    dlg_->setConnInfo(a, p, i, w);
    QCOMPARE(child<QLineEdit>("m_textField_IPDNS")->text(), a);
    QCOMPARE(child<QLineEdit>("m_textField_Port")->text(), p);
    QCOMPARE(child<QLineEdit>("m_textField_ID")->text(), i);
    QCOMPARE(child<QLineEdit>("m_textField_Pwd")->text(), w);
  }

  // The address and port fields are checked before anything starts: a
  // mistake gets an alert naming its field and no session; blanks around the
  // address are dropped from the field.
  void connectChecksTheFields_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("started");  // "" when nothing may start
    QTest::addColumn<QString>("alert");    // the start of the alert, "" for none
    // Both alerts begin with the field's title. Address rows add the start of their own message,
    // while every bad port shares one prefix.
    const QString addressAlert = "Connect - IP/DNS | ", portAlert = "Connect - Port | The Port field must";
    QTest::newRow("plain") << "192.0.2.10" << "5445" << "start 192.0.2.10:5445" << "";
    // Blanks around the address are dropped and the port " 80 " is accepted too, giving "start
    // dvr.example.com:80".
    QTest::newRow("blanks around both") << " \tdvr.example.com  " << " 80 " << "start dvr.example.com:80" << "";
    QTest::newRow("empty address") << "" << "5445" << "" << addressAlert + "Type the DVR's address in the IP/DNS field";
    QTest::newRow("only blanks") << "   " << "5445" << "" << addressAlert + "Type the DVR's address";
    QTest::newRow("host:port") << "dvr.example.com:5445" << "5445" << ""
                               << addressAlert + "The IP/DNS field holds a port (\"dvr.example.com:5445\"): type the "
                                                 "address alone there, and the port in the Port field.";
    // Zero, an over-large value, trailing letters and an empty field all get the same port alert
    // and leave the journal empty.
    QTest::newRow("port 0") << "192.0.2.10" << "0" << "" << portAlert;
    QTest::newRow("port 70000") << "192.0.2.10" << "70000" << "" << portAlert;
    QTest::newRow("port with letters") << "192.0.2.10" << "80abc" << "" << portAlert;
    QTest::newRow("empty port") << "192.0.2.10" << "" << "" << portAlert;
  }
  void connectChecksTheFields() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, started);
    QFETCH(QString, alert);
    child<QLineEdit>("m_textField_IPDNS")->setText(address);
    child<QLineEdit>("m_textField_Port")->setText(port);
    connectButton()->click();
    // The field must hold the trimmed address in every row, rejected ones included, so the
    // trimming happens before the checks.
    QCOMPARE(child<QLineEdit>("m_textField_IPDNS")->text(), address.trimmed());
    if (alert.isEmpty()) {
      QVERIFY(alerts_.isEmpty());
      // A valid row must start a session with the default ID admin and the default password.
      QCOMPARE(QString::fromStdString(journal().at(0)), started + " admin " + settings::kDefaultPassword);
    } else {
      QCOMPARE(alerts_.size(), 1);
      QVERIFY2(alerts_[0].startsWith(alert), qPrintable(alerts_[0]));
      QVERIFY(journal().empty());
      // A rejected row leaves the panel Idle rather than Connecting.
      QVERIFY(dlg_->panelState() == Main_Dialog::PanelState::Idle);
    }
  }

  // Texts are cut to what the session's 260-byte buffers hold, never inside
  // a character.
  void connectCutsLongFields() {
    child<QLineEdit>("m_textField_IPDNS")->setText(QString(200, QChar(0xE9)));  // 400 bytes of UTF-8
    connectButton()->click();
    // U+00E9 takes two UTF-8 bytes, so 200 of them make 400 bytes. The cut lands at 258 bytes, 129
    // whole characters, instead of splitting a character.
    QCOMPARE(session().last.address.size(), size_t{258});
    QCOMPARE(QString::fromStdString(session().last.address), QString(129, QChar(0xE9)));
  }

  // In the widget: a 598 x 422 box in layout 4, and the panes follow the box
  // when it is resized.
  void panesFollowTheBox() {
    auto* box = child<QWidget>("m_viewBox");
    // A fixed box lets the pane rectangles be worked out by hand. With an 11-pixel margin and a
    // 2-pixel gap, each layout-4 pane is (598 - 22 - 2) / 2 = 287 wide and (422 - 22 - 2) / 2 =
    // 199 high. The second column starts at 11 + 287 + 2 = 300, and the second row at 11 + 199 + 2
    // = 212.
    box->setFixedSize(598, 422);
    QTRY_COMPARE(box->size(), QSize(598, 422));
    dlg_->split4ButtonPressed();
    QCOMPARE(dlg_->imageView(0)->geometry(), QRect(11, 11, 287, 199));
    QCOMPARE(dlg_->imageView(1)->geometry(), QRect(300, 11, 287, 199));
    QCOMPARE(dlg_->imageView(2)->geometry(), QRect(11, 212, 287, 199));
    QCOMPARE(dlg_->imageView(3)->geometry(), QRect(300, 212, 287, 199));
    // At 498 x 322 the same rule gives panes of (498 - 24) / 2 = 237 by (322 - 24) / 2 = 149, with
    // the last pane at 250, 162. QTRY waits for the layout pass that the resize triggers.
    box->setFixedSize(498, 322);
    QTRY_COMPARE(dlg_->imageView(3)->geometry(), QRect(250, 162, 237, 149));
    QCOMPARE(shownChannels(), (QList<int>{0, 1, 2, 3}));
  }

  void doubleClickIntoOneChannelAndBack() {
    child<QPushButton>("m_split_4")->click();
    // Pressing the current layout's button again moves to the next page, so layout 4 goes from
    // channels 0-3 to 4-7.
    child<QPushButton>("m_split_4")->click();
    QCOMPARE(shownChannels(), (QList<int>{4, 5, 6, 7}));
    QTest::mouseDClick(dlg_->imageView(6), Qt::LeftButton);
    QCOMPARE(dlg_->getSplitMode(), 1);
    // In layout 1 the group count equals the channel index, 6. The previous group, page 1 of
    // layout 4, is kept so the next double-click can return to it.
    QCOMPARE(dlg_->getGroupCount(), 6);
    QCOMPARE(dlg_->getPrevGroupCount(), 1);
    QCOMPARE(dlg_->getSelectChannel(), 6);
    QCOMPARE(shownChannels(), QList<int>{6});
    // The single pane fills the box minus the 11-pixel margin on each side, 22 pixels per
    // dimension.
    QCOMPARE(dlg_->imageView(6)->geometry().size(), child<QWidget>("m_viewBox")->size() - QSize(22, 22));
    QTest::mouseDClick(dlg_->imageView(6), Qt::LeftButton);
    QCOMPARE(dlg_->getSplitMode(), 4);
    QCOMPARE(dlg_->getGroupCount(), 1);
    QCOMPARE(shownChannels(), (QList<int>{4, 5, 6, 7}));

    child<QPushButton>("m_split_16")->click();
    // Starting from layout 16, a double-click on channel 5 and another back also return to layout
    // 16 with all panes shown.
    QTest::mouseDClick(dlg_->imageView(5), Qt::LeftButton);
    QCOMPARE(shownChannels(), QList<int>{5});
    QTest::mouseDClick(dlg_->imageView(5), Qt::LeftButton);
    QCOMPARE(dlg_->getSplitMode(), 16);
    QCOMPARE(shownChannels().size(), 16);

    QTest::mouseClick(dlg_->imageView(9), Qt::LeftButton);  // a click only selects
    QCOMPARE(dlg_->getSelectChannel(), 9);
    QCOMPARE(dlg_->getSplitMode(), 16);
  }

  // Only the primary button selects a pane or toggles layout 1.
  void otherButtonsNeitherSelectNorToggle() {
    QTest::mouseClick(dlg_->imageView(3), Qt::LeftButton);
    // Right, middle and back buttons, as clicks or double-clicks, must leave channel 3 selected
    // and layout 16 intact.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::BackButton}) {
      QTest::mouseClick(dlg_->imageView(9), button);
      QTest::mouseDClick(dlg_->imageView(9), button);
      QCOMPARE(dlg_->getSelectChannel(), 3);
      QCOMPARE(dlg_->getSplitMode(), 16);
      QCOMPARE(shownChannels().size(), 16);
    }
  }

  // While connected every layout call stops the open channels and starts the
  // channels of the shown page; while idle it asks nothing.
  void liveTransferFollowsThePage() {
    dlg_->split4ButtonPressed();
    // While idle, a layout change asks nothing of the session.
    QVERIFY(journal().empty());

    connectUp();
    // Marks four channels open in the fake, so the next layout call has something to stop.
    for (int ch : {0, 1, 2, 5}) session().connected[static_cast<unsigned>(ch)] = true;
    fake_->journal->clear();
    // Every open channel is stopped ("live ch 0") in channel order before page 1's channels 4 to 7
    // are started ("live ch 1"). Channel 5 is both stopped and restarted.
    dlg_->split4ButtonPressed();  // page 1
    QCOMPARE(journal(), (std::vector<std::string>{"live 0 0", "live 1 0", "live 2 0", "live 5 0", "live 4 1",
                                                  "live 5 1", "live 6 1", "live 7 1"}));
    fake_->journal->clear();
    dlg_->split9ButtonPressed();
    // Page 1 of layout 9 wraps past channel 15: 9 to 15, then 0 and 1. Only the last nine lines,
    // the starts, are compared, because the stop lines come first.
    dlg_->split9ButtonPressed();  // page 1: 9-15, 0, 1
    const auto j = journal();
    const std::vector<std::string> page1(j.end() - 9, j.end());
    QCOMPARE(page1, (std::vector<std::string>{"live 9 1", "live 10 1", "live 11 1", "live 12 1", "live 13 1",
                                              "live 14 1", "live 15 1", "live 0 1", "live 1 1"}));
    fake_->journal->clear();
    dlg_->split16ButtonPressed();
    dlg_->split16ButtonPressed();  // same layout again: still stop, then all sixteen
    // Each of the two calls must log four stops and sixteen starts, 2 * (4 + 16) = 40 lines, so a
    // repeated layout is not skipped.
    QCOMPARE(journal().size(), size_t{2 * (4 + 16)});
  }

  void selectionFrameIsDrawnAroundTheSelectedPane() {
    dlg_->split9ButtonPressed();
    dlg_->split9ButtonPressed();
    dlg_->setSelectChannel(1);  // wrapped onto page 1, pane 8
    const QRect pane(dlg_->imageView(1)->mapTo(dlg_.get(), QPoint(0, 0)), dlg_->imageView(1)->size());
    // The pixel one column left of the pane, at its vertical centre, lies in the gap where the
    // frame is drawn; grab renders the whole dialog so it can be read.
    const QPoint gap(pane.left() - 1, pane.center().y());
    QCOMPARE(dlg_->grab().toImage().pixelColor(gap), QColor(Qt::red));
    dlg_->setSelectChannel(8);  // not on page 1
    QVERIFY(dlg_->grab().toImage().pixelColor(gap) != QColor(Qt::red));
  }

  void clock_data() {
    QTest::addColumn<QList<int>>("times");  // channel, seconds pairs
    QTest::addColumn<QString>("shown");
    // Channel 7's 1262340007 is larger than channel 3's 1262340005, so the larger value is the one
    // shown.
    QTest::newRow("the larger of two channels")
        << QList<int>{3, 1262340005, 7, 1262340007} << "2010-01-01 10:00:07";
    QTest::newRow("midnight UTC") << QList<int>{0, 1262304000} << "2010-01-01 00:00:00";
    QTest::newRow("no time yet") << QList<int>{} << "Receiving DVR Time...";
  }
  void clock() {
    QFETCH(QList<int>, times);
    QFETCH(QString, shown);
    // A local zone far from UTC: the DVR's clock must still show unconverted.
    qputenv("TZ", "Pacific/Kiritimati");
    // tzset makes the C library reread TZ, so the new zone applies within this process.
    tzset();
    // times holds channel, seconds pairs; the loop stops before a trailing odd entry.
    for (qsizetype i = 0; i + 1 < times.size(); i += 2)
      session().times[static_cast<unsigned>(times[i])] = times[i + 1];
    // timerProc is called directly instead of waiting for the one-second tick.
    dlg_->timerProc();
    QCOMPARE(status(), QStringLiteral("Not Connected"));  // idle: the clock keeps quiet
    connectUp();
    dlg_->timerProc();
    QCOMPARE(status(), shown);
    // The zone is restored so that later tests format times in the default zone.
    qunsetenv("TZ");
    tzset();
  }

  void entryButton_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<int>("expectedType");
    const QString refused = QStringLiteral("Remote Setup - Unauthorized ID | Please log in as an admin.");
    // The ID check ignores case, so Admin and ADMIN both pass. Device type 199 yields request type
    // 1, and 200 yields type 2.
    QTest::newRow("Admin, type 199") << "Admin" << 199 << "" << 1;
    QTest::newRow("ADMIN, type 200") << "ADMIN" << 200 << "" << 2;
    // admin2 and an empty ID get the unauthorized alert and no remote setup request.
    QTest::newRow("admin2") << "admin2" << 100 << refused << 0;
    QTest::newRow("empty ID") << "" << 100 << refused << 0;
  }
  void entryButton() {
    QFETCH(QString, id);
    QFETCH(int, deviceType);
    QFETCH(QString, alert);
    QFETCH(int, expectedType);
    // Registered before the spies are made, so the signal's argument can be stored and read back
    // as a RemoteSetupRequest.
    qRegisterMetaType<RemoteSetupRequest>();
    QSignalSpy siteBook(dlg_.get(), &Main_Dialog::siteEntryRequested);
    QSignalSpy remote(dlg_.get(), &Main_Dialog::remoteSetupRequested);
    auto* entry = child<QPushButton>("m_entryAndSetupButton");
    child<QLineEdit>("m_textField_ID")->setText(id);
    child<QLineEdit>("m_textField_IPDNS")->setText(QStringLiteral("shop.example"));
    session().login.device_type = deviceType;
    session().login.web_port = 8080;
    // The fake session's address and the login web port fill the request, while its name comes
    // from the IP/DNS field.
    session().address = "127.0.0.2";

    entry->click();  // not connected: the site book, whatever the ID
    QCOMPARE(siteBook.count(), 1);
    // The site book signal carries the dialog itself as its argument.
    QCOMPARE(siteBook.at(0).at(0).value<Main_Dialog*>(), dlg_.get());

    connectUp();
    QCOMPARE(entry->text(), QStringLiteral("Remote Setup"));
    entry->click();
    // Joining all alerts checks that exactly the expected alert appeared, or none at all.
    QCOMPARE(alerts_.join(u'\n'), alert);
    QCOMPARE(siteBook.count(), 1);
    // expectedType 0 marks a refused row, where no remote setup signal may be emitted.
    QCOMPARE(remote.count(), expectedType ? 1 : 0);
    if (expectedType) {
      const auto r = remote.at(0).at(0).value<RemoteSetupRequest>();
      QCOMPARE(r.deviceType, expectedType);
      QCOMPARE(r.address, QStringLiteral("127.0.0.2"));
      QCOMPARE(r.webPort, 8080);
      QCOMPARE(r.name, QStringLiteral("shop.example"));
    }
  }

  // Each press and release: the code, then 0, for the channel selected at
  // that moment.
  void ptzPressAndRelease() {
    const char* names[] = {"m_ptzLeft",    "m_ptzUp",       "m_ptzRight",   "m_ptzDown",
                           "m_ptzLeftUp",  "m_ptzLeftDown", "m_ptzRightUp", "m_ptzRightDown",
                           "m_ptzFocusIn", "m_ptzFocusOut", "m_ptzZoomIn",  "m_ptzZoomOut"};
    for (const char* name : names) {
      auto* b = child<PTZButton>(name);
      fake_->journal->clear();
      // Channel 5 is selected before the press and channel 2 before the release, so each message
      // must use the selection at its own moment.
      QTest::mouseClick(dlg_->imageView(5), Qt::LeftButton);
      QTest::mousePress(b, Qt::LeftButton);
      QVERIFY(b->isDown());
      dlg_->setSelectChannel(2);
      QTest::mouseRelease(b, Qt::LeftButton);
      QVERIFY(!b->isDown());
      // The press sends the button's code for channel 5, and the release sends code 0 for channel
      // 2.
      QCOMPARE(journal(),
               (std::vector<std::string>{"ptz 5 " + std::to_string(b->code()) + " 1", "ptz 2 0 1"}));
    }
  }

  // A held button that loses the mouse another way still stops the camera, once.
  void ptzStopsWhenTheHoldIsLost_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("focus taken") << "focus";
    QTest::newRow("panel hidden") << "hide";
    QTest::newRow("dragged off") << "drag";
    QTest::newRow("disabled") << "disable";
  }
  void ptzStopsWhenTheHoldIsLost() {
    QFETCH(QString, how);
    // The window must be active so that the focus case can move keyboard focus between its
    // widgets.
    dlg_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    auto* b = child<PTZButton>("m_ptzZoomIn");
    dlg_->setSelectChannel(3);
    fake_->journal->clear();
    QTest::mousePress(b, Qt::LeftButton);
    if (how == QLatin1String("focus")) {
      // The press gives the button focus, and moving focus to the ID field must end the hold.
      QTRY_VERIFY(b->hasFocus());
      child<QLineEdit>("m_textField_ID")->setFocus();
    } else if (how == QLatin1String("hide")) {
      dlg_->hide();
    } else if (how == QLatin1String("drag")) {
      // Moving the pointer 20 pixels past the right edge, with the button still down, leaves the
      // button's area.
      QTest::mouseMove(b, QPoint(b->width() + 20, b->height() / 2));
    } else {
      b->setEnabled(false);
    }
    // Whichever way the hold ended, the journal holds the zoom-in press on channel 3 and a single
    // code-0 stop.
    QTRY_COMPARE(journal(), (std::vector<std::string>{"ptz 3 9 1", "ptz 3 0 1"}));
    QVERIFY(!b->isHeld() && !b->isDown());
    // A release after the hold has ended must not send a second stop.
    QTest::mouseRelease(b, Qt::LeftButton);  // the late release sends nothing more
    QCOMPARE(journal().size(), size_t{2});
  }

  // Pictures arrive on a media thread: the view stores them and posts one
  // repaint; the paint happens on the main thread and shows the last one.
  void viewTakesPicturesFromAnyThread() {
    VideoCIView* view = dlg_->imageView(4);
    // getView returns the pane's view as the ChannelView interface that the session writes to.
    QCOMPARE(dlg_->getView(4), static_cast<ChannelView*>(view));
    QCOMPARE(view->frameWidth(), static_cast<double>(view->width()));
    // Waiting for a first paint makes the stats baseline include the initial show.
    QTRY_VERIFY(view->stats().painted > 0);
    const auto before = view->stats();
    SolidPicture red(64, 48, qRgb(255, 0, 0)), green(64, 48, qRgb(0, 255, 0));
    std::thread render([&] {
      // A hundred pictures alternate red and green; i = 99 is odd, so the last one is green.
      for (int i = 0; i < 100; ++i) dlg_->getView(4)->setImage(i % 2 ? green.ref : red.ref);
    });
    render.join();
    auto s = view->stats();
    QCOMPARE(s.given - before.given, 100u);
    // Only the first of the hundred calls posts a repaint, since the rest find one already
    // pending, and none of them paints on the render thread.
    QCOMPARE(s.repaintsPosted - before.repaintsPosted, 1u);  // coalesced
    QCOMPARE(s.painted, before.painted);                     // nothing drawn on the render thread
    QTRY_VERIFY(view->stats().painted > before.painted);
    const QImage shot = view->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.rect().center()), QColor(0, 255, 0));
    // The 64 x 48 picture is stretched to the pane, so even the corner pixel is green.
    QCOMPARE(shot.pixelColor(0, 0), QColor(0, 255, 0));  // stretched to the whole pane

    // setLogo from another thread drops the stored picture at once; the black fill follows on the
    // main thread's repaint.
    std::thread([&] { dlg_->getView(4)->setLogo(); }).join();
    QVERIFY(!view->image());
    QTRY_COMPARE(view->grab().toImage().pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(green.ref.use_count(), 1);  // the view let go of it
  }

  // Channels without a pane get a view that takes pictures and drops them.
  void viewsOutsideTheChannelsDropPictures() {
    SolidPicture pic(8, 8, qRgb(1, 2, 3));
    // -1 and 16 lie outside the sixteen panes, yet getView still returns a non-null view,
    // different from every pane's view.
    for (int ch : {-1, 16}) {
      ChannelView* v = dlg_->getView(ch);
      QVERIFY(v);
      v->setImage(pic.ref);
      for (int i = 0; i < 16; ++i) QVERIFY(v != dlg_->getView(i));
    }
    // Those views kept no copy, so only the struct's own reference remains.
    QCOMPARE(pic.ref.use_count(), 1);
  }

  void resetHidesPanesAndDropsPictures() {
    SolidPicture pic(8, 8, qRgb(1, 2, 3));
    dlg_->getView(0)->setImage(pic.ref);
    // reset hides all panes, releases the stored picture and stops the clock.
    dlg_->reset();
    QVERIFY(shownChannels().isEmpty());
    QCOMPARE(pic.ref.use_count(), 1);
    QVERIFY(!dlg_->findChild<QTimer*>()->isActive());
    QVERIFY(!fake_->journal->contains("stop"));  // nothing was running
  }

  void destructionWaitsForTheSession() {
    connectUp();
    // Destroying the dialog while connected sends stop, waits with stopAndWait and then destroys
    // the session, in that order, as the last three journal lines show.
    dlg_.reset();
    const auto j = journal();
    QCOMPARE(std::vector<std::string>(j.end() - 3, j.end()),
             (std::vector<std::string>{"stop", "stopAndWait", "destroyed"}));
  }
};

// QTEST_MAIN supplies main with the QApplication that widgets need. The moc include provides the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(PanelTest)
#include "main_dialog_test.moc"
