<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>YearHeatmap</name>
    <message>
        <source>Year</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Colour by</source>
        <translation>Färben nach</translation>
    </message>
    <message>
        <source>Assignment</source>
        <translation>Zuordnung</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>Aktivität</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>No observing nights recorded in {year}.</source>
        <translation>Keine Beobachtungsnächte in {year} erfasst.</translation>
    </message>
    <message>
        <source>Less</source>
        <translation>Weniger</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>Assigned</source>
        <translation>Zugeordnet</translation>
    </message>
    <message>
        <source>Needs assignments</source>
        <translation>Braucht Zuordnungen</translation>
    </message>
    <message>
        <source>Two dots: multiple targets</source>
        <translation>Zwei Punkte: mehrere Ziele</translation>
    </message>
    <message>
        <source>No assignments in this year</source>
        <translation>Keine Zuordnungen in diesem Jahr</translation>
    </message>
</context>
</TS>
