<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>General</id>
   <label>General rows</label>
   <help>About General</help>
   <choice type="1">
    <id>Q</id>
    <label>Q caption</label>
    <help>Q help</help>
    <default>7</default>
    <value>Low=1|High=7</value>
   </choice>
   <parent type="1">
    <id>P</id>
    <label>PL</label>
    <help>PH</help>
    <int type="1">
     <id>A</id>
     <label>A caption</label>
     <help>A help</help>
     <default>1</default>
     <value>1</value>
    </int>
    <int type="1">
     <id>B</id>
     <label>B caption</label>
     <help>B help</help>
     <default>2</default>
     <value>2</value>
    </int>
   </parent>
   <preset type="1"/>
   <checkbox type="1">
    <id>Box</id>
    <label>Box caption</label>
    <help>Box help</help>
    <default>True</default>
    <value>True</value>
   </checkbox>
  </category>
 </page>
</profile>
