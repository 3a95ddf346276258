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
    <message numerus="yes">
        <source>%n sessions need assignments</source>
        <translation>
            <numerusform>%n Sitzung braucht Zuordnungen</numerusform>
            <numerusform>%n Sitzungen brauchen Zuordnungen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n targets: {targets}</source>
        <translation>
            <numerusform>%n Ziel: {targets}</numerusform>
            <numerusform>%n Ziele: {targets}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n auxiliary exposures</source>
        <translation>
            <numerusform>%n Hilfsaufnahme</numerusform>
            <numerusform>%n Hilfsaufnahmen</numerusform>
        </translation>
    </message>
</context>
</TS>
