<?xml version="1.0" encoding="UTF-8"?>
<profile version="1.0">
 <page type="1">
  <label>Page</label>
  <category type="1">
   <id>C</id>
   <label>C rows</label>
   <help>About C</help>
   <parent type="0">
    <id>Outer</id>
    <label></label>
    <help>h</help>
    <int type="1">
     <id>O1</id>
     <label>O1 caption</label>
     <help>O1 help</help>
     <default>1</default>
     <value>1</value>
    </int>
    <parent type="0">
     <id>Inner</id>
     <label></label>
     <help>h</help>
     <int type="1">
      <id>I1</id>
      <label>I1 caption</label>
      <help>I1 help</help>
      <default>2</default>
      <value>2</value>
     </int>
    </parent>
    <int type="1">
     <id>O2</id>
     <label>O2 caption</label>
     <help>O2 help</help>
     <default>3</default>
     <value>3</value>
    </int>
    <preset type="1" nomerge="1"/>
    <int type="1">
     <id>O3</id>
     <label>O3 caption</label>
     <help>O3 help</help>
     <default>4</default>
     <value>4</value>
    </int>
   </parent>
   <int type="1">
    <id>After</id>
    <label>After caption</label>
    <help>After help</help>
    <default>5</default>
    <value>5</value>
   </int>
  </category>
 </page>
</profile>
