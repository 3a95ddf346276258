<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectAnalysisPanel</name>
    <message>
        <source>Capture plan</source>
        <translation>Aufnahmeplan</translation>
    </message>
    <message>
        <source>Close editor</source>
        <translation>Editor schließen</translation>
    </message>
    <message>
        <source>Edit goals</source>
        <translation>Ziele bearbeiten</translation>
    </message>
    <message>
        <source>Set goals</source>
        <translation>Ziele festlegen</translation>
    </message>
    <message>
        <source>Current gap: %1 · %2 remaining</source>
        <translation>Größte Lücke: %1 · noch %2</translation>
    </message>
    <message>
        <source>No acquisition target is defined yet. Set the desired integration for the signals or filters that should complete this project.</source>
        <translation>Noch kein Aufnahmeziel festgelegt. Lege die gewünschte Integration für die Signale oder Filter fest, die dieses Projekt abschließen sollen.</translation>
    </message>
    <message numerus="yes">
        <source>Capture plan complete · all %n goals reached</source>
        <translation>
            <numerusform>Aufnahmeplan erfüllt · %n Ziel erreicht</numerusform>
            <numerusform>Aufnahmeplan erfüllt · alle %n Ziele erreicht</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>%1 kept · %2 excluded · %3 open</source>
        <translation>%1 behalten · %2 ausgeschlossen · %3 offen</translation>
    </message>
    <message>
        <source>%1 kept · %2 out · %3 open</source>
        <translation>%1 behalten · %2 raus · %3 offen</translation>
    </message>
    <message>
        <source>%1 of assessed frames</source>
        <translation>%1 der bewerteten Aufnahmen</translation>
    </message>
    <message>
        <source>%1 usable / %2 captured</source>
        <translation>%1 nutzbar / %2 aufgenommen</translation>
    </message>
    <message>
        <source>All nights combined. Physical subframes are counted once; dual-band signals remain separate below each filter.</source>
        <translation>Alle Nächte zusammen. Jede Aufnahme zählt einmal; Dualband-Signale stehen getrennt unter ihrem Filter.</translation>
    </message>
    <message>
        <source>Assessed</source>
        <translation>Bewertet</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Calibration coverage</source>
        <translation>Kalibrierabdeckung</translation>
    </message>
    <message>
        <source>Capture session</source>
        <translation>Aufnahmeblock</translation>
    </message>
    <message>
        <source>Contribution by night</source>
        <translation>Beitrag je Nacht</translation>
    </message>
    <message>
        <source>Dark flats</source>
        <translation>Dark-Flats</translation>
    </message>
    <message>
        <source>Darks</source>
        <translation>Darks</translation>
    </message>
    <message>
        <source>Each physically excluded light frame appears in exactly one cause, derived from its stored verdict. Signal losses remain separate in the filter rows above.</source>
        <translation>Jedes ausgeschlossene Light steht in genau einer Ursache, abgeleitet aus seinem gespeicherten Urteil. Signalverluste bleiben getrennt in den Filterzeilen oben.</translation>
    </message>
    <message>
        <source>Excluded</source>
        <translation>Ausgeschlossen</translation>
    </message>
    <message>
        <source>Excluded by hand</source>
        <translation>Von Hand ausgeschlossen</translation>
    </message>
    <message>
        <source>Flats</source>
        <translation>Flats</translation>
    </message>
    <message>
        <source>Gain %1</source>
        <translation>Gain %1</translation>
    </message>
    <message>
        <source>Import light frames to build the project analysis.</source>
        <translation>Importiere Lights, um die Projektanalyse aufzubauen.</translation>
    </message>
    <message>
        <source>Kept</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Largest recorded block: %1 across %2. Assessment is still pending.</source>
        <translation>Größter Aufnahmeblock: %1 in %2. Die Bewertung steht noch aus.</translation>
    </message>
    <message>
        <source>Leading loss: %1 · %2 across %3</source>
        <translation>Größter Verlust: %1 · %2 in %3</translation>
    </message>
    <message>
        <source>Lowest kept share: %1 · %2/%3 frames kept</source>
        <translation>Geringster behaltener Anteil: %1 · %2/%3 Aufnahmen behalten</translation>
    </message>
    <message>
        <source>Measured sky too bright</source>
        <translation>Gemessener Himmel zu hell</translation>
    </message>
    <message>
        <source>No assessed nights in this project.</source>
        <translation>Keine bewerteten Nächte in diesem Projekt.</translation>
    </message>
    <message>
        <source>No explicitly excluded light frames in this project.</source>
        <translation>Keine ausdrücklich ausgeschlossenen Lights in diesem Projekt.</translation>
    </message>
    <message>
        <source>No light frames in this project.</source>
        <translation>Keine Lights in diesem Projekt.</translation>
    </message>
    <message>
        <source>Not enough data</source>
        <translation>Zu wenig Daten</translation>
    </message>
    <message>
        <source>Offset %1</source>
        <translation>Offset %1</translation>
    </message>
    <message>
        <source>Open frames</source>
        <translation>Aufnahmen öffnen</translation>
    </message>
    <message>
        <source>Open this night</source>
        <translation>Diese Nacht öffnen</translation>
    </message>
    <message>
        <source>Other model verdict</source>
        <translation>Anderes Modellurteil</translation>
    </message>
    <message>
        <source>Outside the suitable window</source>
        <translation>Außerhalb des geeigneten Fensters</translation>
    </message>
    <message>
        <source>PROJECT FOCUS</source>
        <translation>PROJEKTSCHWERPUNKT</translation>
    </message>
    <message>
        <source>Plan next night</source>
        <translation>Nächste Nacht planen</translation>
    </message>
    <message>
        <source>Project analysis</source>
        <translation>Projektanalyse</translation>
    </message>
    <message>
        <source>Quality diagnosis</source>
        <translation>Qualitätsbefund</translation>
    </message>
    <message>
        <source>Still open</source>
        <translation>Noch offen</translation>
    </message>
    <message>
        <source>Unknown camera</source>
        <translation>Unbekannte Kamera</translation>
    </message>
    <message>
        <source>Unusually high background</source>
        <translation>Ungewöhnlich heller Hintergrund</translation>
    </message>
    <message numerus="yes">
        <source>%1 usable across %2 · %3 of %n assessed frames kept</source>
        <translation>
            <numerusform>%1 nutzbar in %2 · %3 von %n bewerteten Aufnahme behalten</numerusform>
            <numerusform>%1 nutzbar in %2 · %3 von %n bewerteten Aufnahmen behalten</numerusform>
        </translation>
    </message>
</context>
</TS>
