#include "dialogs/trackdialogs.h"

#include "dialogs/builders.h"
#include "mainwindow/calllog.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace tavlo {

namespace {

QString trackName(const Json& track)
{
    if (track.is_object()) {
        const auto it = track.find("name");
        if (it != track.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

void buildPlaceholder(QDialog* dialog, const QString& title, const Json& track)
{
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* name = new QLabel(trackName(track), dialog);
    name->setObjectName(QStringLiteral("TrackName"));
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    dialogs::addButtonBox(dialog, layout);
}

}  // namespace

std::function<int(AddTrackPropertiesDialog&)> AddTrackPropertiesDialog::execHook;
int AddTrackPropertiesDialog::execCount = 0;
std::function<int(InstrumentDialog&)> InstrumentDialog::execHook;
int InstrumentDialog::execCount = 0;

AddTrackPropertiesDialog::AddTrackPropertiesDialog(const Json& track, QWidget* parent, QString settings,
                                                   bool isNew, QStringList patches)
    : QDialog(parent)
    , edited(track)
    , settingsFile(std::move(settings))
    , newTrack(isNew)
    , patchNames(std::move(patches))
{
    setObjectName(QStringLiteral("TrackPropertiesDialog"));
    buildPlaceholder(this, QStringLiteral("Track Properties"), track);
}

int AddTrackPropertiesDialog::exec()
{
    ++execCount;
    recordCall(QStringLiteral("AddTrackPropertiesDialog::exec"));
    if (execHook)
        return execHook(*this);
    return QDialog::exec();
}

InstrumentDialog::InstrumentDialog(const Json& track, QStringList patches, QWidget* parent, bool general)
    : QDialog(parent)
    , edited(track)
    , patchNames(std::move(patches))
    , generalMidi(general)
{
    setObjectName(QStringLiteral("InstrumentDialog"));
    buildPlaceholder(this, QStringLiteral("Instrument"), track);
}

int InstrumentDialog::exec()
{
    ++execCount;
    recordCall(QStringLiteral("InstrumentDialog::exec"));
    if (execHook)
        return execHook(*this);
    return QDialog::exec();
}

}  // namespace tavlo
