<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ActivityHeatmapCanvas</name>
    <message>
        <source>Observing activity calendar</source>
        <translation>Kalender der Beobachtungsaktivität</translation>
    </message>
    <message>
        <source>No observing sessions in this year.</source>
        <translation>Keine Beobachtungssitzungen in diesem Jahr.</translation>
    </message>
    <message>
        <source>{date}
{sessions}
{lights} - {integration}</source>
        <translation>{date}
{sessions}
{lights} - {integration}</translation>
    </message>
    <message>
        <source>{count} session needs assignments</source>
        <translation>{count} Sitzung braucht Zuordnungen</translation>
    </message>
    <message>
        <source>{count} sessions need assignments</source>
        <translation>{count} Sitzungen brauchen Zuordnungen</translation>
    </message>
    <message>
        <source>{count} targets: {targets}</source>
        <translation>{count} Ziele: {targets}</translation>
    </message>
    <message>
        <source>{count} auxiliary exposures</source>
        <translation>{count} Hilfsaufnahmen</translation>
    </message>
</context>
</TS>
