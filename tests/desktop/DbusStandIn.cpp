// A stand-in for a desktop's D-Bus service: owns the given name, answers every method call on the
// given object path with an empty reply and appends "interface.member" and each string argument
// (one per line, after a line "--") to the record file.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

namespace {

class Recorder : public QDBusVirtualObject
{
public:
    explicit Recorder(QString file)
        : m_file(std::move(file))
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        QFile file(m_file);
        if (file.open(QIODevice::Append)) {
            file.write("--\n" + (message.interface() + QLatin1Char('.') + message.member()).toUtf8() + '\n');
            for (const QVariant& argument : message.arguments())
                file.write(argument.toString().toUtf8() + "\n");
            file.close(); // on disk before the caller hears back
        }
        connection.send(message.createReply());
        return true;
    }

private:
    QString m_file;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    Recorder recorder(QString::fromLocal8Bit(argv[3]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QString::fromLocal8Bit(argv[2]), &recorder)
        || !bus.registerService(QString::fromLocal8Bit(argv[1])))
        return 1;
    return app.exec();
}
