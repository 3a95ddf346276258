<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>NightsPage</name>
    <message>
        <source>{targets} · {blocks} · {auxiliary}</source>
        <translation>{targets} · {blocks} · {auxiliary}</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Sitzungen</translation>
    </message>
    <message>
        <source>Choose an observing night from the year. Target and auxiliary capture blocks stay visible separately below.</source>
        <translation>Wählen Sie eine Beobachtungsnacht im Jahr. Ziel- und Hilfsaufnahmeblöcke bleiben unten getrennt sichtbar.</translation>
    </message>
    <message>
        <source>Observing archive</source>
        <translation>Beobachtungsarchiv</translation>
    </message>
    <message>
        <source>Assign setups and sites…</source>
        <translation>Setups und Standorte zuordnen…</translation>
    </message>
    <message>
        <source>One choice per rig and per place, applied to every capture block that carries it.</source>
        <translation>Eine Wahl je Ausrüstung und je Ort, angewandt auf jeden Aufnahmeblock, der sie trägt.</translation>
    </message>
    <message>
        <source>Assign a filter…</source>
        <translation>Filter zuweisen…</translation>
    </message>
    <message>
        <source>For sessions whose header names no filter, or the wrong one: say which filter they were shot through. Kept in CORVANE; no file is changed.</source>
        <translation>Für Sitzungen, deren Header keinen oder den falschen Filter nennt: Geben Sie an, durch welchen Filter aufgenommen wurde. Wird in CORVANE gespeichert; keine Datei wird verändert.</translation>
    </message>
    <message>
        <source>Merge capture blocks…</source>
        <translation>Aufnahmeblöcke zusammenführen…</translation>
    </message>
    <message>
        <source>Put capture blocks of the open night back together when one night came out as several. Can be undone.</source>
        <translation>Führt Aufnahmeblöcke der geöffneten Nacht wieder zusammen, wenn eine Nacht in mehrere zerfallen ist. Lässt sich rückgängig machen.</translation>
    </message>
    <message>
        <source>Observing nights</source>
        <translation>Beobachtungsnächte</translation>
    </message>
    <message>
        <source>Green nights have target, setup and site assigned for every capture block. Red marks an incomplete night.</source>
        <translation>Grüne Nächte haben für jeden Aufnahmeblock Ziel, Setup und Standort. Rot markiert eine unvollständige Nacht.</translation>
    </message>
    <message>
        <source>SELECTED NIGHT</source>
        <translation>AUSGEWÄHLTE NACHT</translation>
    </message>
    <message>
        <source>Capture timeline</source>
        <translation>Aufnahmeverlauf</translation>
    </message>
    <message>
        <source>Times use the assigned site's local time. Capture blocks without a site remain in UTC.</source>
        <translation>Die Zeiten folgen der Ortszeit des zugeordneten Standorts. Aufnahmeblöcke ohne Standort bleiben in UTC.</translation>
    </message>
    <message>
        <source>Capture blocks still without a setup or a site: {count}</source>
        <translation>Aufnahmeblöcke noch ohne Setup oder Standort: {count}</translation>
    </message>
    <message>
        <source>No session selected</source>
        <translation>Keine Sitzung ausgewählt</translation>
    </message>
    <message>
        <source>The assignment was not carried out</source>
        <translation>Die Zuordnung wurde nicht ausgeführt</translation>
    </message>
    <message>
        <source>Setups assigned: {setups} · Sites assigned: {sites}</source>
        <translation>Setups zugeordnet: {setups} · Standorte zugeordnet: {sites}</translation>
    </message>
    <message>
        <source>The filter was not assigned</source>
        <translation>Der Filter wurde nicht zugewiesen</translation>
    </message>
    <message>
        <source>Changed filters need reassessment. Manual decisions have been kept.</source>
        <translation>Geänderte Filter müssen neu bewertet werden. Manuelle Entscheidungen wurden beibehalten.</translation>
    </message>
    <message>
        <source>The capture blocks were not merged</source>
        <translation>Die Aufnahmeblöcke wurden nicht zusammengeführt</translation>
    </message>
    <message>
        <source>The merge was undone</source>
        <translation>Die Zusammenführung wurde rückgängig gemacht</translation>
    </message>
    <message>
        <source>Capture blocks merged</source>
        <translation>Aufnahmeblöcke zusammengeführt</translation>
    </message>
    <message>
        <source>Nothing was changed. The details are in the log.

{error}</source>
        <translation>Es wurde nichts verändert. Die Einzelheiten stehen im Protokoll.

{error}</translation>
    </message>
    <message numerus="yes">
        <source>%n targets</source>
        <translation>
            <numerusform>%n Ziel</numerusform>
            <numerusform>%n Ziele</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n capture blocks</source>
        <translation>
            <numerusform>%n Aufnahmeblock</numerusform>
            <numerusform>%n Aufnahmeblöcke</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n auxiliary exposures</source>
        <translation>
            <numerusform>%n Hilfsaufnahme</numerusform>
            <numerusform>%n Hilfsaufnahmen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Filter “{filter}” set for %n sessions</source>
        <translation>
            <numerusform>Filter „{filter}“ für %n Sitzung gesetzt</numerusform>
            <numerusform>Filter „{filter}“ für %n Sitzungen gesetzt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sessions go by their headers again</source>
        <translation>
            <numerusform>%n Sitzung richtet sich wieder nach ihren Headern</numerusform>
            <numerusform>%n Sitzungen richten sich wieder nach ihren Headern</numerusform>
        </translation>
    </message>
</context>
</TS>
