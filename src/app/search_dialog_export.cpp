// SearchDialog's export: the dialog opened from the panel's DVR, selection,
// shown panes and the time shown (or, before anything played, the selected
// day at the time typed).
#include <QDate>

#include "app/export_dialog.h"
#include "app/search_dialog.h"
#include "playback/play_state.h"
#include "ui_main_dialog.h"
#include "ui_search_dialog.h"

namespace vyx {

ExportDialog* SearchDialog::openExportDialog() {
  if (export_) {
    export_->raise();
    export_->activateWindow();
    return export_;
  }
  ExportDialog::Setup setup;
  setup.dvr = connectParams();
  if (isConnected()) setup.channelCount = std::clamp(playback_->loginInfo().max_channel, 1, kChannels);
  setup.selected = getSelectChannel();
  setup.shownMask = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (m_displayChannelMask.getBit(ch)) setup.shownMask |= 1u << ch;
  std::array<std::int32_t, kChannels> times{};
  for (int ch = 0; ch < kChannels; ++ch) times[static_cast<unsigned>(ch)] = playback_->playbackTime(ch);
  setup.shownTime = play::shownTime(times, currPlaySpeed());
  CalendaCtrl* cal = sui_->m_calenda;
  if (setup.shownTime == 0 && cal->getSelectedDay() > 0) {
    // Nothing played yet: the selected day at the time typed.
    const QDate day(cal->getSelectedYear(), cal->getSelectedMonth(), cal->getSelectedDay());
    setup.shownTime = day.startOfDay(Qt::UTC).toSecsSinceEpoch() + sui_->m_textField_Hour->text().toInt() * 3600 +
                      sui_->m_textField_Minute->text().toInt() * 60 + sui_->m_textField_Second->text().toInt();
  }
  export_ = new ExportDialog(std::move(setup), exportOptions_, this);
  export_->setAttribute(Qt::WA_DeleteOnClose);
  export_->setWindowFlag(Qt::Window);
  export_->show();
  return export_;
}

ExportDialog* SearchDialog::exportDialog() const {
  return export_;
}

}  // namespace vyx
