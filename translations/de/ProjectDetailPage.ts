<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectDetailPage</name>
    <message>
        <source>Project overview</source>
        <translation>Projektübersicht</translation>
    </message>
    <message>
        <source>Panels</source>
        <translation>Felder</translation>
    </message>
    <message>
        <source>Target and field</source>
        <translation>Ziel und Feld</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Analysis</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Stacking plan</source>
        <translation>Stacking-Plan</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Einzelbilder</translation>
    </message>
    <message>
        <source>Nothing was changed. The details are in the log.</source>
        <translation>Es wurde nichts geändert. Die Einzelheiten stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Show project list</source>
        <translation>Projektliste zeigen</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen…</translation>
    </message>
    <message>
        <source>Give this project another name</source>
        <translation>Diesem Projekt einen anderen Namen geben</translation>
    </message>
    <message>
        <source>Merge…</source>
        <translation>Zusammenführen…</translation>
    </message>
    <message>
        <source>Merge this project with another one</source>
        <translation>Dieses Projekt mit einem anderen zusammenführen</translation>
    </message>
    <message>
        <source>Separate…</source>
        <translation>Trennen…</translation>
    </message>
    <message>
        <source>Take back a merge, or move nights into a project of their own</source>
        <translation>Eine Zusammenführung zurücknehmen oder Nächte in ein eigenes Projekt verschieben</translation>
    </message>
    <message>
        <source>Project rating</source>
        <translation>Projektbewertung</translation>
    </message>
    <message>
        <source>Dissolve mosaic</source>
        <translation>Mosaik auflösen</translation>
    </message>
    <message>
        <source>Make every panel an ordinary project again</source>
        <translation>Jedes Feld wieder zu einem gewöhnlichen Projekt machen</translation>
    </message>
    <message>
        <source>Leave mosaic</source>
        <translation>Mosaik verlassen</translation>
    </message>
    <message>
        <source>Take this panel out of its mosaic and leave the rest</source>
        <translation>Dieses Feld aus seinem Mosaik nehmen und den Rest belassen</translation>
    </message>
    <message>
        <source>Move observing nights into a project of their own</source>
        <translation>Beobachtungsnächte in ein eigenes Projekt verschieben</translation>
    </message>
    <message>
        <source>Nothing to separate: no merge is recorded here, and the project holds no second observing night.</source>
        <translation>Nichts zu trennen: Hier ist keine Zusammenführung verzeichnet, und das Projekt hat keine zweite Beobachtungsnacht.</translation>
    </message>
    <message numerus="yes">
        <source>Mosaic of %n panels</source>
        <translation>
            <numerusform>Mosaik aus %n Feld</numerusform>
            <numerusform>Mosaik aus %n Feldern</numerusform>
        </translation>
    </message>
    <message>
        <source>Nights: %1</source>
        <translation>Nächte: %1</translation>
    </message>
    <message>
        <source>%1 usable</source>
        <translation>%1 nutzbar</translation>
    </message>
    <message>
        <source>The project was not renamed</source>
        <translation>Das Projekt wurde nicht umbenannt</translation>
    </message>
    <message>
        <source>The archive changed while the dialog was open.</source>
        <translation>Das Archiv hat sich geändert, während der Dialog offen war.</translation>
    </message>
    <message>
        <source>Renamed to “%1”</source>
        <translation>Umbenannt in „%1“</translation>
    </message>
    <message>
        <source>Merging projects…</source>
        <translation>Projekte werden zusammengeführt…</translation>
    </message>
    <message>
        <source>The merge was not carried out</source>
        <translation>Die Zusammenführung wurde nicht ausgeführt</translation>
    </message>
    <message>
        <source>“%1” and “%2” are panels of one mosaic. Nothing was moved.</source>
        <translation>„%1“ und „%2“ sind Felder eines Mosaiks. Es wurde nichts verschoben.</translation>
    </message>
    <message>
        <source>%1 nights moved from “%2” to “%3”</source>
        <translation>%1 Nächte von „%2“ nach „%3“ verschoben</translation>
    </message>
    <message>
        <source>Separating…</source>
        <translation>Wird getrennt…</translation>
    </message>
    <message>
        <source>Nothing was separated</source>
        <translation>Es wurde nichts getrennt</translation>
    </message>
    <message>
        <source>“%1” is a project of its own again. Nights moved back: %2.</source>
        <translation>„%1“ ist wieder ein eigenes Projekt. Zurückverschobene Nächte: %2.</translation>
    </message>
    <message>
        <source>%1 nights moved into “%2”</source>
        <translation>%1 Nächte nach „%2“ verschoben</translation>
    </message>
    <message>
        <source>“%1” is no longer a mosaic. Panels freed: %2.</source>
        <translation>„%1“ ist kein Mosaik mehr. Freigegebene Felder: %2.</translation>
    </message>
    <message>
        <source>Taken out of “%1”. Panels left there: %2.</source>
        <translation>Aus „%1“ herausgenommen. Dort verbliebene Felder: %2.</translation>
    </message>
    <message>
        <source>Nothing was changed</source>
        <translation>Es wurde nichts geändert</translation>
    </message>
    <message>
        <source>The archive changed while this page was open.</source>
        <translation>Das Archiv hat sich geändert, während diese Seite offen war.</translation>
    </message>
</context>
</TS>
