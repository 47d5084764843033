// The one error report of the program, and the step runner that every reporting routine uses.
//
// A reporting routine numbers its steps (100, 102, ...). When a step fails, the report names the
// routine and the step, and the routine then goes on with the next step; a failed test lets the
// branch it guards run.
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

namespace pelomar {

class MessageBoxes;

// Thrown inside a step to say that it failed; carries the description for the report.
class StepFailure : public std::runtime_error {
  public:
    explicit StepFailure(const QString& description);
    QString description() const;
};

// Throws StepFailure with the description when ok is false.
void failIf(bool failed, const QString& description);

QString supportAddress();

// The products whose names open a report's source text: the window's commands report as the
// program, the folder scan as the module it was carried over from.
inline constexpr char kProgramReportProduct[] = "Tessaline";
inline constexpr char kFolderScanReportProduct[] = "DorvikTitle";

// A report's source text for a routine: reportSource("Form1.PushButton2_Click") is
// "in Tessaline2021/08/31.Form1.PushButton2_Click ", ready for the step's "at line N".
QString reportSource(const char* routine, const char* product = kProgramReportProduct);

// The report's text, character for character in English; in another language its "at line"
// and its request are the translated ones, and the routine's name stays as it is.
QString composeErrorMessage(const QString& description, const QString& sourceText, int step);

// Shows the report: title "Application Error" (translated), warning icon, OK.
void reportApplicationError(MessageBoxes& boxes, const QString& sourceText, int step,
                            const QString& description);

class StepRunner {
  public:
    StepRunner(MessageBoxes& boxes, QString sourceText);

    // Runs one step. Returns false when it failed (after the report).
    bool step(int number, const std::function<void()>& action);
    // Runs a test. A test that fails is reported and counts as passed, so its branch runs.
    bool test(int number, const std::function<bool()>& condition);

    int currentStep() const { return m_step; }

  private:
    void report(const QString& description);

    MessageBoxes& m_boxes;
    QString m_sourceText;
    int m_step = 100;
};

}  // namespace pelomar
