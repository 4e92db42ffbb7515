#pragma once
// The window's progress bar (ProgressBar1), whose text is the status line.

#include <QProgressBar>

namespace qm {

// A progress bar that shows its status text literally: a "%" in a file name is
// no placeholder, as it would be in QProgressBar's format. Text wider than the
// bar loses its middle, so "Processing: " and the file's extension stay in view.
// The whole status is the bar's accessible description, for screen readers.
class StatusProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit StatusProgressBar(QWidget* parent = nullptr);

    void setStatus(const QString& status);
    const QString& status() const { return status_; }

    // The status as the bar shows it.
    QString text() const override;

private:
    QString status_;
};

} // namespace qm
