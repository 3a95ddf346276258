<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectPixelQuality</name>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Open this night</source>
        <translation>Diese Nacht öffnen</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Measured lights</source>
        <translation>Vermessene Lights</translation>
    </message>
    <message>
        <source>Median background</source>
        <translation>Median-Hintergrund</translation>
    </message>
    <message>
        <source>Spread</source>
        <translation>Streuung</translation>
    </message>
    <message>
        <source>Outliers</source>
        <translation>Ausreißer</translation>
    </message>
    <message>
        <source>Pixel quality by night</source>
        <translation>Pixelqualität je Nacht</translation>
    </message>
    <message>
        <source>No measured lights in this project yet.</source>
        <translation>Noch keine vermessenen Lights in diesem Projekt.</translation>
    </message>
    <message>
        <source>Backgrounds in the camera's own units, spread as a robust sigma. A light is an outlier when its sky lies 3σ or more from the rest of its night and filter, or from the model once its sky was measured.</source>
        <translation>Hintergründe in den Einheiten der Kamera, Streuung als robustes Sigma. Ein Light ist ein Ausreißer, wenn sein Himmel 3σ oder mehr vom Rest seiner Nacht und seines Filters abweicht, oder vom Modell, sobald sein Himmel gemessen wurde.</translation>
    </message>
</context>
</TS>
