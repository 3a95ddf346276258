<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CaptureGoalsEditor</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Capture goals</source>
        <translation>Aufnahmeziele</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Include this target</source>
        <translation>Dieses Ziel aufnehmen</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>No classified filters or signals are available yet.</source>
        <translation>Noch keine eingeordneten Filter oder Signale vorhanden.</translation>
    </message>
    <message>
        <source>Save goals</source>
        <translation>Ziele speichern</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>no exposure recorded yet</source>
        <translation>noch keine Belichtung erfasst</translation>
    </message>
    <message>
        <source>Choose the filters or signals that define completion. Only kept light frames advance the plan.</source>
        <translation>Wähle die Filter oder Signale, die das Projekt abschließen. Nur behaltene Lights bringen den Plan voran.</translation>
    </message>
    <message numerus="yes">
        <source>≈ %n lights at %1 s</source>
        <translation>
            <numerusform>≈ %n Light zu %1 s</numerusform>
            <numerusform>≈ %n Lights zu %1 s</numerusform>
        </translation>
    </message>
</context>
</TS>
