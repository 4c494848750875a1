#include "pianoroll/pianorollcanvas.h"

#include "mainwindow/calllog.h"

PianoRollCanvas::PianoRollCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PianoRollCanvas"));
}

void PianoRollCanvas::deleteSelectedNotes()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::deleteSelectedNotes"));
}

bool PianoRollCanvas::copySelection()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::copySelection"));
    return copyResult;
}

void PianoRollCanvas::pasteNotes()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::pasteNotes"));
}

void PianoRollCanvas::selectAll()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::selectAll"));
}

void PianoRollCanvas::rebuildModel()
{
    tavlo::recordCall(QStringLiteral("PianoRollCanvas::rebuildModel"));
}
