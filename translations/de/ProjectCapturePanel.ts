<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectCapturePanel</name>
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
        <source>Binning</source>
        <translation>Binning</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Capture groups</source>
        <translation>Aufnahmegruppen</translation>
    </message>
    <message>
        <source>Check calibration coverage…</source>
        <translation>Kalibrierabdeckung prüfen…</translation>
    </message>
    <message>
        <source>Each capture group needs its own darks, flats and bias, matched on exactly these settings.</source>
        <translation>Jede Aufnahmegruppe braucht eigene Darks, Flats und Bias, passend zu genau diesen Einstellungen.</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Grouped by filter and camera settings, exactly as the FITS header recorded them. Nothing here is estimated.</source>
        <translation>Gruppiert nach Filter und Kameraeinstellungen, genau wie der FITS-Header sie festhält. Hier ist nichts geschätzt.</translation>
    </message>
    <message>
        <source>How this project was exposed</source>
        <translation>Wie dieses Projekt belichtet wurde</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>No light frames in this project.</source>
        <translation>Keine Lights in diesem Projekt.</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Progress counts frames with an explicit keep verdict only.</source>
        <translation>Der Fortschritt zählt nur Aufnahmen mit ausdrücklichem Behalten-Urteil.</translation>
    </message>
    <message>
        <source>Read mode</source>
        <translation>Auslesemodus</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
</context>
</TS>
