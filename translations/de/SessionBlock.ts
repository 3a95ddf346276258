<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SessionBlock</name>
    <message>
        <source>Not assigned</source>
        <translation>Nicht zugeordnet</translation>
    </message>
    <message>
        <source>Auxiliary exposures</source>
        <translation>Hilfsaufnahmen</translation>
    </message>
    <message>
        <source>Unassigned</source>
        <translation>Nicht zugeordnet</translation>
    </message>
    <message>
        <source>No filter data</source>
        <translation>Keine Filterdaten</translation>
    </message>
    <message>
        <source>{filters} (set by hand)</source>
        <translation>{filters} (von Hand gesetzt)</translation>
    </message>
    <message>
        <source>{span} local time</source>
        <translation>{span} Ortszeit</translation>
    </message>
    <message>
        <source>{span} UTC</source>
        <translation>{span} UTC</translation>
    </message>
    <message>
        <source>Auxiliary</source>
        <translation>Hilfsaufnahmen</translation>
    </message>
    <message>
        <source>target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Missing: {items}</source>
        <translation>Fehlt: {items}</translation>
    </message>
    <message>
        <source>No setup</source>
        <translation>Kein Setup</translation>
    </message>
    <message>
        <source>No site</source>
        <translation>Kein Standort</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>{filters} (set by hand; header: {header})</source>
        <translation>{filters} (von Hand gesetzt; Header: {header})</translation>
    </message>
    <message>
        <source>{lights} · {integration}
{filters}</source>
        <translation>{lights} · {integration}
{filters}</translation>
    </message>
    <message>
        <source>{usable}% usable · {reviewed} reviewed
{excluded} excluded</source>
        <translation>{usable} % nutzbar · {reviewed} geprüft
{excluded} ausgeschlossen</translation>
    </message>
    <message>
        <source>CAPTURE BLOCK {number}</source>
        <translation>AUFNAHMEBLOCK {number}</translation>
    </message>
    <message>
        <source>Assign target…</source>
        <translation>Ziel zuordnen…</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Assignments</source>
        <translation>Zuordnungen</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Treat as project exposures</source>
        <translation>Als Projektaufnahmen behandeln</translation>
    </message>
    <message>
        <source>Treat as auxiliary</source>
        <translation>Als Hilfsaufnahmen behandeln</translation>
    </message>
</context>
</TS>
