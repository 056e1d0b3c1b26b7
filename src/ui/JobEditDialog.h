#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The scheduled job's own settings: when the systemd timer runs the program, as a calendar
// expression (for example "*:0/5" for every five minutes). An expression systemd does not
// understand cannot be accepted.
class CJobEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CJobEditDialog(const QString& expression, QWidget* parent = nullptr);
    QString Expression() const;

    // Makes this dialog the job editor of the scheduled job.
    static void Install();

    void accept() override;

private:
    void showCheck();

    QLineEdit* m_expression;
    QLabel* m_check;
};
