<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CalibrationText</name>
    <message>
        <source>gain</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>exposure</source>
        <translation>Belichtungszeit</translation>
    </message>
    <message>
        <source>binning</source>
        <translation>Binning</translation>
    </message>
    <message>
        <source>readout mode</source>
        <translation>Auslesemodus</translation>
    </message>
    <message>
        <source>{frames} of {recommended} · {found}</source>
        <translation>{frames} von {recommended} · {found}</translation>
    </message>
    <message>
        <source>No darks for this camera.</source>
        <translation>Keine Darks für diese Kamera.</translation>
    </message>
    <message>
        <source>Available darks differ in: {settings}.</source>
        <translation>Vorhandene Darks weichen ab in: {settings}.</translation>
    </message>
    <message>
        <source>No darks at this exposure; available: {lengths}</source>
        <translation>Keine Darks mit dieser Belichtungszeit; vorhanden: {lengths}</translation>
    </message>
    <message>
        <source>No bias frames for this camera and gain.</source>
        <translation>Keine Bias-Aufnahmen für diese Kamera und diesen Gain.</translation>
    </message>
    <message>
        <source>No flats from this night; flats exist from {nights}</source>
        <translation>Keine Flats aus dieser Nacht; Flats gibt es vom {nights}</translation>
    </message>
    <message>
        <source>No flats for this filter.</source>
        <translation>Keine Flats für diesen Filter.</translation>
    </message>
    <message>
        <source>No flats to calibrate, so no dark flats are needed.</source>
        <translation>Keine Flats zu kalibrieren, daher werden keine Darkflats benötigt.</translation>
    </message>
    <message>
        <source>No dark flats at the exposure of the flats.</source>
        <translation>Keine Darkflats mit der Belichtungszeit der Flats.</translation>
    </message>
    <message>
        <source>A bias could stand in.</source>
        <translation>Ein Bias könnte sie ersetzen.</translation>
    </message>
</context>
</TS>
