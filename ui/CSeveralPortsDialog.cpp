/*
 * Programs one file into the boards on up to four serial ports at once and shows how each fares.
 * OnProgram gathers the input, StartBoards builds a CRunGroup and starts the clock, and OnTick
 * steps the group until no board runs; Finish then stops the clock, collects the records and
 * unlocks the controls. Cancel leaves through Finish too. Ports count from 1, rows from 0, and
 * boards from 0 in the order of the ticked ports: m_boardRows leads from board to row, and row + 1
 * is the port. Whether a run is on is read from the tick source, not from a separate flag.
 */
#include "ui/CSeveralPortsDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QThread>
#include <algorithm>

#include "platform/DefaultPassword.h"
#include "programmer/CRunRecordLog.h"
#include "programmer/RunTable.h"
#include "serial/ComPorts.h"
#include "serial/SerialDevices.h"
#include "ui/CDialogTemplate.h"
#include "ui/CPassWordDialog.h"
#include "ui/res/ResourceIds.h"

namespace {

QString ToQt(const std::string& text) {
  return QString::fromStdString(text);
}

QString PortName(int port) {
  return QStringLiteral("COM%1").arg(port);
}

}  // namespace

// Both functions given to m_ticks use m_run, which is still null here. The tick source calls them
// only between its Start and Stop, and StartBoards makes the run before it starts the clock.
CSeveralPortsDialog::CSeveralPortsDialog(IPrompts& prompts, ISettingsStore& settings,
                                         SerialLineOpener opener, CRunLog& log, StepMode mode,
                                         QWidget* parent)
    : QDialog(parent),
      m_prompts(prompts),
      m_settings(settings),
      m_opener(std::move(opener)),
      m_log(log),
      m_mode(mode),
      m_ticks([this] { OnTick(); }, [this] { return m_run->NextStepAt(); }) {
  CDialogTemplate dlg(*this, QStringLiteral("Program Several Ports"), 400, 240);
  dlg.AddFrame<QGroupBox>(CDialogTemplate::kNoId, QStringLiteral("Ports"), 7, 7, 386, 88);
  BuildRows(dlg);
  m_pTable = dlg.Add<QTableWidget>(res::IDC_SEVERAL_TABLE, 7, 101, 386, 108);
  m_pTable->setColumnCount(static_cast<int>(run_table::kColumnCount));
  QStringList header;
  for (const std::string& title : run_table::Header()) {
    header << ToQt(title);
  }
  m_pTable->setHorizontalHeaderLabels(header);
  m_pTable->verticalHeader()->hide();
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setTextElideMode(Qt::ElideRight);
  m_pTable->setWordWrap(false);
  m_pProgram = dlg.Add<QPushButton>(res::IDC_SEVERAL_PROGRAM, 7, 218, 60, 14);
  m_pProgram->setText(QStringLiteral("&Program..."));
  m_pSaveRecord = dlg.Add<QPushButton>(res::IDC_SEVERAL_SAVE_RECORD, 73, 218, 70, 14);
  m_pSaveRecord->setText(QStringLiteral("&Save Record..."));
  m_pClose = dlg.Add<QPushButton>(res::IDCANCEL, 343, 218, 50, 14);
  m_pClose->setText(QStringLiteral("Close"));
  // QDialog makes its push buttons auto-default, so Enter could press Program or Close by
  // surprise; this turns that off.
  for (QPushButton* button : {m_pProgram, m_pSaveRecord, m_pClose}) {
    button->setAutoDefault(false);
  }
  connect(m_pProgram, &QPushButton::clicked, this, [this] { OnProgram(); });
  connect(m_pSaveRecord, &QPushButton::clicked, this, [this] { OnSaveRecord(); });
  connect(m_pClose, &QPushButton::clicked, this, &CSeveralPortsDialog::reject);
  ShowDevices();
  SetRunning(false);
}

// The boards' ports are closed (and their workers ended) before the tick source goes.
CSeveralPortsDialog::~CSeveralPortsDialog() {
  m_ticks.Stop();
  // Members are destroyed in reverse order, so m_boardRows and m_answer would go before m_run.
  // Ending the run here keeps them alive for any call it still makes through IBoardMessages.
  m_run.reset();
}

void CSeveralPortsDialog::BuildRows(CDialogTemplate& dlg) {
  dlg.AddRowLabel(QStringLiteral("Port"), 14, 16, 40, 10);
  dlg.AddRowLabel(QStringLiteral("Device"), 58, 16, 120, 10);
  dlg.AddRowLabel(QStringLiteral("Progress"), 182, 16, 80, 10);
  dlg.AddRowLabel(QStringLiteral("Result"), 268, 16, 118, 10);
  for (int index = 0; index < kPorts; ++index) {
    Row& row = m_rows[static_cast<std::size_t>(index)];
    // Rows are 16 apart: 28, 44, 60 and 76. The last check box ends at 88, inside the frame, which
    // ends at 95; a fifth row would not fit.
    const int y = 28 + 16 * index;
    // Adding the index needs the four ids of each control kind to be consecutive in ResourceIds.h.
    row.check = dlg.Add<QCheckBox>(res::IDC_SEVERAL_CHECK1 + index, 14, y, 40, 12);
    row.check->setText(PortName(index + 1));
    row.device = dlg.AddText(res::IDC_SEVERAL_DEVICE1 + index, QString(), 58, y + 2, 120, 10);
    row.progress = dlg.Add<QProgressBar>(res::IDC_SEVERAL_PROGRESS1 + index, 182, y + 1, 80, 10);
    row.progress->setRange(0, 100);
    row.progress->setValue(0);
    row.progress->setTextVisible(false);
    row.result = dlg.AddText(res::IDC_SEVERAL_RESULT1 + index, QString(), 268, y + 2, 118, 10);
    row.result->setWordWrap(false);
    // Passes the present state back in, so a tick changes nothing but whether Program is enabled.
    connect(row.check, &QCheckBox::toggled, this, [this] { SetRunning(Running()); });
  }
}

void CSeveralPortsDialog::ShowDevices() {
  for (int index = 0; index < kPorts; ++index) {
    const QString device = ToQt(com_ports::DeviceOf(m_settings, index + 1));
    m_rows[static_cast<std::size_t>(index)].device->setText(device);
    m_rows[static_cast<std::size_t>(index)].device->setToolTip(device);
  }
}

int CSeveralPortsDialog::DoModal() {
  return exec() == QDialog::Accepted ? res::IDOK : res::IDCANCEL;
}

// The one file and the one answer come first; nothing is opened until both are there.
void CSeveralPortsDialog::OnProgram() {
  // The ticked ports are fixed before any question is asked, and the run uses this list.
  const std::vector<int> ports = TickedPorts();
  if (ports.empty() || Running() || !m_chooseCoffFile) {
    return;
  }
  const std::optional<std::string> file = m_chooseCoffFile();
  if (!file) {
    return;
  }
  // The settings are read again, so the rows name the devices that LineOf is about to look up.
  ShowDevices();
  // Loaded once and shared as const: the boards work from the same image and none can change it.
  std::shared_ptr<const LoadedImage> image = CRunGroup::LoadImage(*file, m_prompts);
  if (!image) {
    return;
  }
  // Kept in a member because the boards fetch it later through AskSectorsAndPasswords. An empty
  // answer means the dialog was cancelled or the default password could not be read, and ends the
  // attempt before a run exists.
  m_answer = AskTheQuestion();
  if (!m_answer) {
    return;
  }
  RunRequest request;
  request.userFilePath = *file;
  request.userImage = std::move(image);
  request.mode = m_mode;
  StartBoards(ports, request);
}

std::vector<int> CSeveralPortsDialog::TickedPorts() const {
  std::vector<int> ports;
  for (int index = 0; index < kPorts; ++index) {
    if (m_rows[static_cast<std::size_t>(index)].check->isChecked()) {
      ports.push_back(index + 1);
    }
  }
  return ports;
}

// Asked before any board is identified, so the question offers what the most any row takes:
// the password controls and four sectors. Each board then takes what its row takes, as a run
// of one board does; new lock words are typed twice before OK ends the dialog.
std::optional<PassWordAnswer> CSeveralPortsDialog::AskTheQuestion() {
  std::string defaultPassword;
  std::string problem;
  if (!default_password::Read(m_settings, defaultPassword, problem)) {
    m_prompts.Message(problem, MessageKind::Warning, "");
    return std::nullopt;
  }
  CPassWordDialog dialog(defaultPassword, this);
  dialog.m_bEnablePass = 1;
  dialog.m_nSectorCount = 4;
  if (dialog.DoModal() != res::IDOK) {
    return std::nullopt;
  }
  return dialog.Answer();
}

void CSeveralPortsDialog::StartBoards(const std::vector<int>& ports, const RunRequest& request) {
  // Replaces the group of the previous run. OnProgram has refused a second run by now, so the
  // clock is stopped and no tick is using the old one.
  m_run = std::make_unique<CRunGroup>(m_settings, *this);
  m_boardRows.clear();
  m_records.clear();
  m_pTable->setRowCount(0);
  QStringList names;
  for (const int port : ports) {
    names << PortName(port);
  }
  m_log.AddNote("Several ports: " + request.userFilePath + " on " +
                names.join(QStringLiteral(", ")).toStdString());
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    m_rows[row].progress->setValue(0);
    SetResult(row, QString());
  }
  // Locks the controls by hand, since Running() stays false until m_ticks.Start below.
  SetRunning(true);
  for (const int port : ports) {
    // The position in m_boardRows must equal the board's index in the group, so both grow
    // together. With COM2 and COM4 ticked it holds 1 and 3, so board 1 is shown in row 3, COM4.
    m_boardRows.push_back(port - 1);
    m_run->Add(LineOf(port), m_opener);
  }
  // News told before m_ticks.Start carries the old run count and makes no tick. Nothing is lost by
  // that, since Start arms the timer for a first tick 10 ms later.
  m_run->Start(request, m_ticks.NewsHandler());
  for (std::size_t board = 0; board < m_run->Size(); ++board) {
    ShowBoard(board);
  }
  if (!m_ticks.Start(m_mode)) {
    // Nothing would step the boards: their ports are closed again, as a cancel closes them.
    m_prompts.Message(CTickSource::kStartFailed, MessageKind::Warning, "");
    Cancel();
  }
}

BoardLine CSeveralPortsDialog::LineOf(int port) const {
  BoardLine line;
  line.name = PortName(port).toStdString();
  line.devicePath = com_ports::DeviceOf(m_settings, port);
  line.portNumber = port;
  line.usbSerial = UsbSerialNumber(line.devicePath);
  return line;
}

// Every board that still runs takes one step; once none does, the run is over. A tick that
// comes inside a nested loop of this one steps the same group.
void CSeveralPortsDialog::OnTick() {
  m_run->Step();
  for (std::size_t board = 0; board < m_run->Size(); ++board) {
    ShowBoard(board);
  }
  // m_run->Running() speaks for the boards, Running() for the clock. If a nested tick has already
  // finished the run, the clock is stopped, and this test keeps the outer tick from logging and
  // filling the table a second time.
  if (!m_run->Running() && Running()) {
    Finish();
  }
}

void CSeveralPortsDialog::ShowBoard(std::size_t board) {
  const BoardProgress progress = m_run->Progress(board);
  const std::optional<BoardOutcome> outcome = m_run->Outcome(board);
  const std::size_t row = static_cast<std::size_t>(m_boardRows[board]);
  // QProgressBar ignores a value outside its range, so without the clamp 105 would leave the old
  // value standing instead of showing 100.
  m_rows[row].progress->setValue(std::clamp(progress.percent, 0, 100));
  SetResult(row, ToQt(outcome ? run_table::EndText(*outcome) : progress.status));
}

void CSeveralPortsDialog::SetResult(std::size_t row, const QString& text) {
  Row& shown = m_rows[row];
  // Compares the full text, not the label's shortened one, so the repeated calls from every tick
  // cost nothing while the status stays the same.
  if (shown.text == text) {
    return;
  }
  shown.text = text;
  shown.result->setText(
      shown.result->fontMetrics().elidedText(text, Qt::ElideRight, shown.result->width()));
  shown.result->setToolTip(text);
}

void CSeveralPortsDialog::Finish() {
  // Stopped first, so no further tick can step the group while its results are read, and Running()
  // is false from here on.
  m_ticks.Stop();
  for (std::size_t board = 0; board < m_run->Size(); ++board) {
    ShowBoard(board);
  }
  m_records = m_run->Records();
  const auto succeeded = std::count_if(m_records.begin(), m_records.end(), [](const RunRecord& r) {
    return r.result == RunResult::Succeeded;
  });
  FillTable();
  m_log.AddNote("Several ports: " + std::to_string(succeeded) + " of " +
                std::to_string(m_records.size()) + " boards programmed");
  // Comes after m_records is filled, because SetRunning enables Save Record only when there are
  // records.
  SetRunning(false);
}

void CSeveralPortsDialog::FillTable() {
  m_pTable->setRowCount(static_cast<int>(m_records.size()));
  for (std::size_t record = 0; record < m_records.size(); ++record) {
    const run_table::Row cells = run_table::RowOf(m_records[record]);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(ToQt(cells[column]));
      item->setToolTip(ToQt(cells[column]));
      // The table takes ownership of the item and deletes it when it is replaced or its row is
      // removed.
      m_pTable->setItem(static_cast<int>(record), static_cast<int>(column), item);
    }
  }
  // The message takes the room the other columns leave; the whole of it is its tooltip.
  m_pTable->resizeColumnsToContents();
  m_pTable->horizontalHeader()->setSectionResizeMode(static_cast<int>(run_table::kColumnCount) - 1,
                                                     QHeaderView::Stretch);
}

// Appends, never replaces: the file may hold the records of every run so far.
void CSeveralPortsDialog::OnSaveRecord() {
  if (m_records.empty() || !m_chooseRecordFile) {
    return;
  }
  const QString name =
      QStringLiteral("kestrin-record-%1.jsonl")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  // The suggested path, in the home directory, is handed over in the encoding the system uses for
  // file names, not as UTF-8.
  const std::optional<std::string> path =
      m_chooseRecordFile(QFile::encodeName(QDir::home().filePath(name)).toStdString());
  if (!path) {
    return;
  }
  CRunRecordLog log;
  std::string error;
  if (log.Open(*path, error)) {
    for (const RunRecord& record : m_records) {
      log.Write(record);
    }
    // A failed Open and records lost while writing both end up in error, so one warning below
    // serves both.
    error = log.Lost();
  }
  if (!error.empty()) {
    m_prompts.Message("The record could not be saved to " + *path + ".", MessageKind::Warning,
                      error);
  }
}

// During a run: every board stops, its port closed, and the dialog shows how far each got.
void CSeveralPortsDialog::reject() {
  if (!Running()) {
    QDialog::reject();
    return;
  }
  Cancel();
}

void CSeveralPortsDialog::Cancel() {
  m_run->Interrupt();
  m_log.AddNote("Several ports: cancelled");
  Finish();
}

void CSeveralPortsDialog::SetRunning(bool running) {
  for (Row& row : m_rows) {
    row.check->setEnabled(!running);
  }
  m_pProgram->setEnabled(!running && !TickedPorts().empty());
  m_pSaveRecord->setEnabled(!running && !m_records.empty());
  m_pClose->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

// From a port's worker too: handed to the window thread as values, never waited for.
void CSeveralPortsDialog::BoardMessage(int board, const std::string& text, MessageKind kind,
                                       const std::string&) {
  if (QThread::currentThread() == thread()) {
    ShowMessage(board, text, kind);
    return;
  }
  // Text is captured by copy because the caller's string may be gone when the call runs. Qt drops
  // the queued call if the dialog is destroyed first.
  QMetaObject::invokeMethod(
      this, [this, board, text, kind] { ShowMessage(board, text, kind); }, Qt::QueuedConnection);
}

// The question was answered (and new lock words confirmed) before the run, for every board at
// once.
std::optional<PassWordAnswer> CSeveralPortsDialog::AskSectorsAndPasswords(int,
                                                                          const PassWordRequest&) {
  // OnProgram starts no boards without an answer, so this holds a value throughout a run.
  return m_answer;
}

// Writes to the log on the calling thread, without the hand-over that BoardMessage makes.
void CSeveralPortsDialog::BoardPlanned(int board, const RunPlan& plan) {
  const std::size_t index = static_cast<std::size_t>(board);
  if (board >= 0 && index < m_boardRows.size()) {
    m_log.AddNote(PortName(m_boardRows[index] + 1).toStdString() + ": plan: " + plan.Text());
  }
}

void CSeveralPortsDialog::ShowMessage(int board, const std::string& text, MessageKind kind) {
  const std::size_t index = static_cast<std::size_t>(board);
  // A message for a board outside the current run has no row or port to be shown under and is
  // dropped.
  if (board < 0 || index >= m_boardRows.size()) {
    return;
  }
  const int port = m_boardRows[index] + 1;
  m_log.AddMessage(PortName(port).toStdString() + ": " + text, kind);
  // The cell has a single line, so the text is folded for it, while the log above gets it
  // unchanged.
  SetResult(static_cast<std::size_t>(m_boardRows[index]), ToQt(run_table::OneLine(text)));
}
