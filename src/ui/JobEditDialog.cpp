/*
 * Edits one calendar expression and lets the dialog be accepted only when CTaskSchedule recognises
 * it. The same check serves twice: as a hint under the field, and as the gate in accept(). Install
 * hooks the dialog into CTaskSchedule as a callback that creates a fresh dialog for each edit.
 */
#include "ui/JobEditDialog.h"

#include "base/Log.h"
#include "core/MessageBox.h"
#include "engine/TaskSchedule.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CJobEditDialog::CJobEditDialog(const QString& expression, QWidget* parent)
    : QDialog(parent)
    , m_expression(new QLineEdit(expression, this))
    , m_check(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Backdrift scheduled job"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The system runs \"backdrift -next -quit\" at these times "
                                            "(a systemd calendar expression, for example *:0/5 for every five "
                                            "minutes or *-*-* 08:00:00 for every morning at eight)."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Run at:"), m_expression);
    form->addRow(QString(), m_check);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CJobEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CJobEditDialog::reject);
    layout->addWidget(buttons);
    // editingFinished comes on Enter or when the field loses focus, so the check does not run at
    // every key.
    connect(m_expression, &QLineEdit::editingFinished, this, &CJobEditDialog::showCheck);
    // The initial expression triggers no signal, so its hint is filled in here.
    showCheck();
}

QString CJobEditDialog::Expression() const
{
    return m_expression->text().trimmed();
}

void CJobEditDialog::showCheck()
{
    QString normalised;
    m_check->setText(CTaskSchedule::CheckCalendarExpression(Expression(), &normalised)
            ? QStringLiteral("Understood as: %1").arg(normalised)
            : QStringLiteral("Not a calendar expression systemd understands."));
}

void CJobEditDialog::accept()
{
    LOG_TRACE();
    // Checks the text as it is now, whatever the hint last showed; on failure the dialog stays
    // open with the text intact.
    if (!CTaskSchedule::CheckCalendarExpression(Expression())) {
        MessageBox::show(
            {this, QStringLiteral("\"%1\" is not a calendar expression systemd understands.").arg(Expression()),
                windowTitle(), MessageBox::Buttons::Ok, MessageBox::Icon::Warning});
        return;
    }
    QDialog::accept();
}

void CJobEditDialog::Install()
{
    CTaskSchedule::SetEditor([](QString& expression) {
        CJobEditDialog dialog(expression);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Written only after OK: on Cancel the caller's expression stays as it was and the result
        // is false.
        expression = dialog.Expression();
        return true;
    });
}
