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
    <message>
        <source>Sky preview</source>
        <translation>Himmelsvorschau</translation>
    </message>
    <message>
        <source>Open target and image field</source>
        <translation>Ziel und Bildfeld öffnen</translation>
    </message>
    <message>
        <source>Last capture</source>
        <translation>Letzte Aufnahme</translation>
    </message>
    <message>
        <source>Raw lights</source>
        <translation>Roh-Lights</translation>
    </message>
    <message>
        <source>Open analysis</source>
        <translation>Analyse öffnen</translation>
    </message>
    <message>
        <source>Observing history</source>
        <translation>Beobachtungsverlauf</translation>
    </message>
    <message>
        <source>All nights</source>
        <translation>Alle Nächte</translation>
    </message>
    <message>
        <source>Project context</source>
        <translation>Projektumfeld</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Raw data</source>
        <translation>Rohdaten</translation>
    </message>
    <message>
        <source>Integration by filter</source>
        <translation>Integration nach Filter</translation>
    </message>
    <message>
        <source>Integration by panel</source>
        <translation>Integration nach Feld</translation>
    </message>
    <message>
        <source>Usable integration in blue; recorded time still excluded or undecided in grey.</source>
        <translation>Nutzbare Integration in Blau; aufgenommene Zeit, die ausgeschlossen oder noch offen ist, in Grau.</translation>
    </message>
    <message>
        <source>Recorded integration per night, longest night full width.</source>
        <translation>Aufgenommene Integration je Nacht, die längste Nacht in voller Breite.</translation>
    </message>
    <message>
        <source>This project has no framing to draw.</source>
        <translation>Für dieses Projekt gibt es keinen Bildausschnitt zu zeichnen.</translation>
    </message>
    <message>
        <source>Image field incomplete</source>
        <translation>Bildfeld unvollständig</translation>
    </message>
    <message>
        <source>Usable integration</source>
        <translation>Nutzbare Integration</translation>
    </message>
    <message>
        <source>%1 recorded · %2 usable</source>
        <translation>%1 aufgenommen · %2 nutzbar</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Target identity has not been resolved yet.</source>
        <translation>Die Identität des Ziels ist noch nicht aufgelöst.</translation>
    </message>
    <message numerus="yes">
        <source>Capture plan complete · %n goals reached</source>
        <translation>
            <numerusform>Aufnahmeplan erfüllt · %n Ziel erreicht</numerusform>
            <numerusform>Aufnahmeplan erfüllt · %n Ziele erreicht</numerusform>
        </translation>
    </message>
    <message>
        <source>Next: %1 · %2 remaining · %3</source>
        <translation>Als Nächstes: %1 · noch %2 · %3</translation>
    </message>
    <message>
        <source>Mosaic integration</source>
        <translation>Mosaik-Integration</translation>
    </message>
    <message numerus="yes">
        <source>the thinnest of %n panels · %1 across all of them</source>
        <translation>
            <numerusform>das dünnste von %n Feld · %1 über alle</numerusform>
            <numerusform>das dünnste von %n Feldern · %1 über alle</numerusform>
        </translation>
    </message>
    <message>
        <source>A mosaic has no single pointing. Its panels each have one.</source>
        <translation>Ein Mosaik hat keine einzelne Ausrichtung. Jedes seiner Felder hat eine.</translation>
    </message>
    <message>
        <source>No light frames yet</source>
        <translation>Noch keine Lights</translation>
    </message>
    <message>
        <source>Observing nights</source>
        <translation>Beobachtungsnächte</translation>
    </message>
    <message>
        <source>No observing nights yet.</source>
        <translation>Noch keine Beobachtungsnächte.</translation>
    </message>
    <message>
        <source>What was possible, and what was shot</source>
        <translation>Was möglich war und was aufgenommen wurde</translation>
    </message>
    <message>
        <source>The modelled windows for this night, next to the subframes that were actually recorded in them.</source>
        <translation>Die modellierten Fenster dieser Nacht neben den Einzelaufnahmen, die darin tatsächlich entstanden sind.</translation>
    </message>
    <message>
        <source>Pick the night the review below is about.</source>
        <translation>Wählen Sie die Nacht, um die es in der Auswertung darunter geht.</translation>
    </message>
    <message>
        <source>Select a night.</source>
        <translation>Wählen Sie eine Nacht.</translation>
    </message>
    <message>
        <source>This night cannot be modelled: %1.</source>
        <translation>Diese Nacht lässt sich nicht modellieren: %1.</translation>
    </message>
    <message numerus="yes">
        <source>Analysing %n nights…</source>
        <translation>
            <numerusform>Analysiere %n Nacht…</numerusform>
            <numerusform>Analysiere %n Nächte…</numerusform>
        </translation>
    </message>
    <message>
        <source>Assessment failed</source>
        <translation>Bewertung fehlgeschlagen</translation>
    </message>
    <message>
        <source>The threshold does not suit the site</source>
        <translation>Die Schwelle passt nicht zum Standort</translation>
    </message>
    <message>
        <source>%1 analysed</source>
        <translation>%1 analysiert</translation>
    </message>
    <message numerus="yes">
        <source>%n subframes not assessed: their filter is not described on the Equipment page</source>
        <translation>
            <numerusform>%n Einzelbild nicht bewertet: sein Filter ist auf der Seite „Ausrüstung“ nicht beschrieben</numerusform>
            <numerusform>%n Einzelbilder nicht bewertet: ihr Filter ist auf der Seite „Ausrüstung“ nicht beschrieben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n nights moved from “%1” to “%2”</source>
        <translation>
            <numerusform>%n Nacht von „%1“ nach „%2“ verschoben</numerusform>
            <numerusform>%n Nächte von „%1“ nach „%2“ verschoben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n nights moved into “%1”</source>
        <translation>
            <numerusform>%n Nacht nach „%1“ verschoben</numerusform>
            <numerusform>%n Nächte nach „%1“ verschoben</numerusform>
        </translation>
    </message>
</context>
</TS>
